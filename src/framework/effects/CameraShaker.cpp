#include "framework/effects/CameraShaker.h"

#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Random.h"
#include "platform/engine/time/Time.h"

namespace KX {

void CameraShaker::Shake(float amount, float time, Engine::Vector2 scale, std::int32_t frameSpacing) {
    shakeIntensity = amount;
    sinceShakeTime = time;
    shakeScale = scale;
    frame = frameSpacing;
    // A new offset is due at once.
    nowFrame = frame;
    // A shake of no time ends at once, and must not leave the running one's offset behind.
    if (sinceShakeTime <= 0.0f) RemoveOffset();
}

void CameraShaker::Update() {
    if (sinceShakeTime <= 0.0f) return;
    ++nowFrame;
    // The held offset goes in the frame its successor comes, so offsets never pile up.
    if (nowFrame >= frame) RemoveOffset();
    sinceShakeTime -= Engine::Time::deltaTime();
    if (sinceShakeTime <= 0.0f) RemoveOffset();
}

void CameraShaker::LateUpdate() {
    if (sinceShakeTime <= 0.0f || nowFrame < frame) return;
    nowFrame = 0;
    const Engine::Vector2 point = Engine::Random::insideUnitCircle();
    lastVector = {point.x * shakeIntensity * shakeScale.x, point.y * shakeIntensity * shakeScale.y, 0.0f};
    transform()->SetLocalPosition(transform()->localPosition() + lastVector);
}

void CameraShaker::RemoveOffset() {
    transform()->SetLocalPosition(transform()->localPosition() - lastVector);
    lastVector = Engine::Vector3::zero();
}

} // namespace KX
