/*
 * Shows the background for the length of a press and leaves the input to Joystick.
 */
#include "framework/ui/FloatingJoystick.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

void FloatingJoystick::Start() {
    Joystick::Start();
    if (!enabled()) return;
    background->gameObject()->SetActive(false);
}

void FloatingJoystick::OnPointerDown(Engine::PointerEventData& eventData) {
    // Placed first, so that Joystick handles the press with the background already moved.
    ShowBackgroundAt(eventData.position);
    Joystick::OnPointerDown(eventData);
}

void FloatingJoystick::PointerUp(Engine::PointerEventData* eventData) {
    background->gameObject()->SetActive(false);
    Joystick::PointerUp(eventData);
}

} // namespace KX
