#pragma once
#include <cstdint>

namespace KX {

// Which components of its input a joystick keeps.
enum class AxisOptions : std::int32_t { Both = 0, Horizontal = 1, Vertical = 2 };

// How a `VariableJoystick` places its background.
enum class JoystickType : std::int32_t { Fixed = 0, Floating = 1, Dynamic = 2 };

} // namespace KX
