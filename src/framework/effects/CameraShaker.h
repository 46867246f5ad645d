#pragma once
// Jitters its object's local position in x and y while a shake runs. The offset is added in the late
// pass, after other components (a camera follow) have placed the object, and taken off again in the next
// update pass, so the object ends where it would be without the shake. A new random offset inside the
// disc of radius `amount` × `shakeScale` comes every frame (`frame` 0 or 1) or every `frame` frames.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace KX {

class KX_API CameraShaker : public Engine::Behaviour {
public:
    // Replaces a running shake.
    void Shake(float amount, float time, Engine::Vector2 shakeScale, std::int32_t frame);

    void Update() override;
    void LateUpdate() override;

private:
    void RemoveOffset();

    Engine::Vector3 lastVector;
    float sinceShakeTime = 0.0f;
    float shakeIntensity = 0.2f;
    std::int32_t frame = 0;
    std::int32_t nowFrame = 0;
    Engine::Vector2 shakeScale;
};

} // namespace KX
