/*
 * Hides the background until a press, shows it at the pointer and lets it trail the drag, leaving
 * the input itself to Joystick.
 */
#include "framework/ui/DynamicJoystick.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"

namespace KX {

void DynamicJoystick::SetMoveThreshold(float value) {
    moveThreshold = std::abs(value);
}

void DynamicJoystick::Start() {
    // The field is public and may have been set negative without the setter.
    moveThreshold = std::abs(moveThreshold);
    Joystick::Start();
    if (!enabled()) return;
    background->gameObject()->SetActive(false);
}

void DynamicJoystick::OnPointerDown(Engine::PointerEventData& eventData) {
    ShowBackgroundAt(eventData.position);
    Joystick::OnPointerDown(eventData);
}

void DynamicJoystick::PointerUp(Engine::PointerEventData* eventData) {
    background->gameObject()->SetActive(false);
    Joystick::PointerUp(eventData);
}

void DynamicJoystick::HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius,
                                  Engine::Camera* camera) {
    // The background moves before Joystick handles the same input, with the magnitude as it was
    // before the move.
    DragBackground(moveThreshold, magnitude, normalised, radius);
    Joystick::HandleInput(magnitude, normalised, radius, camera);
}

} // namespace KX
