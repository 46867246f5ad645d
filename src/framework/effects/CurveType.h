#pragma once
// What a value channel of an effect animation drives: a material property (below 1000) or the
// object's position, scale or rotation.
#include <cstdint>

namespace KX {

enum class CurveType : std::int32_t {
    Dissolve = 1,
    UVOffsetX = 2,
    UVOffsetY = 3,
    MASKUVOffsetX = 4,
    MASKUVOffsetY = 5,
    ALPHA = 6,
    PositionX = 1000,
    PositionY = 1001,
    PositionZ = 1002,
    PositionXYZ = 1003,
    ScaleXYZ = 1020,
    RotationX = 1030,
    RotationY = 1031,
    RotationZ = 1032,
    RotationXYZ = 1033,
};

} // namespace KX
