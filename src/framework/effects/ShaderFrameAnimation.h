#pragma once
// Plays a sprite sheet of `row` × `col` cells through its object's material: the shader (keyword
// "_ANIM") reads "_Rows", "_Cols" and "_FrameIndex". Each cell shows for `duration` seconds times
// `speed`; at most one cell is advanced per frame, a longer lag is caught up over the next frames.
// Without `loop` it stays on the last cell.
#include <cstdint>
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace Engine {
class Material;
}

namespace KX {

class KX_API ShaderFrameAnimation : public Engine::Behaviour {
public:
    float duration = 1.0f / 30.0f;
    std::int32_t row = 1;
    std::int32_t col = 1;
    bool loop = false;
    float speed = 1.0f;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void UpdateMaterialProperties();

    std::int32_t nowIndex = 0;
    float stateTime = 0.0f;
    std::shared_ptr<Engine::Material> material;
};

} // namespace KX
