#pragma once
// An invisible area that still takes pointer hits, blocking what lies behind it.
#include "platform/base/Export.h"
#include "platform/engine/ui/Graphic.h"

namespace KX {

class KX_API EmptyCast : public Engine::MaskableGraphic {
public:
    void Awake() override;

protected:
    void OnPopulateMesh(Engine::VertexHelper& vh) override;
};

} // namespace KX
