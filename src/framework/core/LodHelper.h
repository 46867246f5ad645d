#pragma once
#include <span>

#include "framework/core/GameLodType.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Vector3.h"

namespace KX {

class KX_API LodHelper {
public:
    LodHelper() = delete;

    // The detail level of a point by its squared distance from the camera: `lodDistance` holds squared
    // distances, [0] the limit of `High`, [1] that of `Middle`. A point behind the camera is `VeryLow`.
    // Raises a range error when the point lies beyond the thresholds given.
    static GameLodType GetLodType(const Engine::Transform* cameraTransform, Engine::Vector3 playerPos,
                                  std::span<const float> lodDistance);
};

} // namespace KX
