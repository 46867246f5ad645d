/*
 * Shows, moves and hides the joystick background according to the mode, and leaves the stick
 * handling to the base class. Outside fixed mode a press shows the background at the pointer and a
 * release hides it; in dynamic mode each input also goes through `DragBackground` before the base
 * handles it.
 */
#include "framework/ui/VariableJoystick.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"

namespace KX {

void VariableJoystick::SetMoveThreshold(float value) {
    // Only the size counts: -2 is stored as 2.
    moveThreshold = std::abs(value);
}

void VariableJoystick::Start() {
    Joystick::Start();
    if (!enabled()) return;
    // Saved before `SetMode`, which in fixed mode writes `fixedPosition` back to the background.
    fixedPosition = background->anchoredPosition();
    SetMode(joystickType);
}

void VariableJoystick::SetMode(KX::JoystickType type) {
    joystickType = type;
    if (type == KX::JoystickType::Fixed) {
        background->SetAnchoredPosition(fixedPosition);
        background->gameObject()->SetActive(true);
    } else {
        background->gameObject()->SetActive(false);
    }
}

void VariableJoystick::OnPointerDown(Engine::PointerEventData& eventData) {
    if (joystickType != KX::JoystickType::Fixed) {
        ShowBackgroundAt(eventData.position);
    }
    Joystick::OnPointerDown(eventData);
}

void VariableJoystick::PointerUp(Engine::PointerEventData* eventData) {
    if (joystickType != KX::JoystickType::Fixed) background->gameObject()->SetActive(false);
    Joystick::PointerUp(eventData);
}

void VariableJoystick::HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius,
                                   Engine::Camera* camera) {
    if (joystickType == KX::JoystickType::Dynamic)
        DragBackground(moveThreshold, magnitude, normalised, radius);
    Joystick::HandleInput(magnitude, normalised, radius, camera);
}

} // namespace KX
