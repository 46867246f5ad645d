#pragma once
// Makes the root canvas follow the screen's height on screens wider than 16:9, else its width; chosen
// once, when the component wakes.
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/ui/CanvasScaler.h"

namespace KX {

class KX_API CanvasMathSize : public Engine::Behaviour {
public:
    void Awake() override;

private:
    Engine::Ref<Engine::CanvasScaler> canvasScaler;
};

} // namespace KX
