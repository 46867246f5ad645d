#pragma once
// A frame-rate meter: counts frames over periods of `fpsMeasurePeriod` seconds of real time and shows
// "FPS:" and the rate in the UI text on its object. The text never catches touches.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace Engine {
class Text;
}

namespace KX {

class KX_API FPS : public Engine::Behaviour {
public:
    void Start() override;
    void Update() override;

private:
    Engine::Ref<Engine::Text> fpsText;
    float fpsMeasurePeriod = 0.3f;
    float fpsNextPeriod = 0.0f;
    std::int32_t fpsAccumulator = 0;
    std::int32_t currentFps = 0;
};

} // namespace KX
