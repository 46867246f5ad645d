#pragma once
// A joystick whose background stays where the scene put it.
#include "framework/ui/Joystick.h"

namespace KX {

class KX_API FixedJoystick : public Joystick {};

} // namespace KX
