#pragma once
// How a list view lays its items out, as set in the scene with the list control.
#include <cstdint>

#include "platform/engine/math/Vector2.h"

namespace KX {

// `UIListview::Arrangement`; declared here so the settings can be complete before the control.
enum class ListviewArrangement : std::int32_t { Horizontal = 0, Vertical = 1 };

class ListviewInfo {
public:
    ListviewArrangement arrangement = ListviewArrangement::Vertical;
    // The gap between neighbouring items: x across a row, y between rows.
    Engine::Vector2 spacingSize{10.0f, 10.0f};
};

} // namespace KX
