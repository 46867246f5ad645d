/*
 * Picks a detail level by testing which side of the camera a point lies on, then comparing its
 * squared distance with the thresholds.
 */
#include "framework/core/LodHelper.h"

#include "platform/base/Errors.h"

namespace KX {

namespace {
// Called one threshold at a time, so a near point needs only the first.
float Threshold(std::span<const float> lodDistance, std::size_t index) {
    if (index >= lodDistance.size())
        throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
    return lodDistance[index];
}
} // namespace

GameLodType LodHelper::GetLodType(const Engine::Transform* cameraTransform, Engine::Vector3 playerPos,
                                  std::span<const float> lodDistance) {
    if (!cameraTransform)
        throw Base::ArgumentNullException("Value cannot be null. (Parameter 'cameraTransform')");
    const Engine::Vector3 toPlayer = playerPos - cameraTransform->position();
    // A point exactly sideways gives 0 and goes on to the distance tests.
    if (Engine::Vector3::Dot(toPlayer, cameraTransform->forward()) < 0) return GameLodType::VeryLow;
    const float squared = Engine::Vector3::Dot(toPlayer, toPlayer);
    // With thresholds 100 and 400, a point 15 units ahead gives 225 and is Middle.
    if (squared <= Threshold(lodDistance, 0)) return GameLodType::High;
    if (squared <= Threshold(lodDistance, 1)) return GameLodType::Middle;
    return GameLodType::Low;
}

} // namespace KX
