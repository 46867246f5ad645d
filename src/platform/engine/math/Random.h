#pragma once
// The engine's process-wide pseudo-random numbers, on the main thread. Seeded from the system at start;
// `InitState` makes the sequence repeatable (tests).
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"

namespace Engine {

class KX_API Random {
public:
    static void InitState(std::uint32_t seed);

    // In [0, 1].
    static float value();
    // A point uniformly distributed over the disc of radius 1.
    static Vector2 insideUnitCircle();
};

} // namespace Engine
