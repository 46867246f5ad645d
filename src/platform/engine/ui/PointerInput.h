#pragma once
// The one road by which pointers reach the UI: a window, a touch screen or a test feeds each pointer's
// press, moves and release here, and the current event system dispatches them at the input step of
// the next frame, in the order they came. Without an enabled event system the input goes nowhere.
//
// - `pointerId` names one pointer for its whole press: touches use 0, 1, 2, ... (one id per finger, free
//   again after its release); mouse buttons use -1 (left), -2 (right), -3 (middle). Several pointers
//   may be down at once; each has its own press, drag and hover state.
// - `position` is in screen pixels from the bottom-left corner of the screen, x to the right, y up.
// - A move of a pointer that is not pressed only changes what it hovers (mouse); a touch is forgotten
//   after its release.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"

namespace Engine {

class KX_API PointerInput {
public:
    static void Press(std::int32_t pointerId, Vector2 position);
    static void Move(std::int32_t pointerId, Vector2 position);
    static void Release(std::int32_t pointerId, Vector2 position);
    // A press and a release at the same place.
    static void Click(std::int32_t pointerId, Vector2 position);
};

} // namespace Engine
