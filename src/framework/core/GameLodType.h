#pragma once
#include <cstdint>

namespace KX {

// Detail levels by distance from the camera; there is no level 0.
enum class GameLodType : std::int32_t { High = 1, Middle = 2, Low = 3, VeryLow = 4 };

} // namespace KX
