#pragma once
// A joystick that switches at run time between the fixed, floating and dynamic behaviours.
#include "framework/ui/Joystick.h"

namespace KX {

class KX_API VariableJoystick : public Joystick {
public:
    float moveThreshold = 1.0f;
    KX::JoystickType joystickType = KX::JoystickType::Fixed;
    // Where the background sits in fixed mode: where the scene put it.
    Engine::Vector2 fixedPosition;

    float MoveThreshold() const noexcept { return moveThreshold; }
    void SetMoveThreshold(float value);
    // Fixed puts the background back at `fixedPosition` and shows it; the others hide it until a press.
    void SetMode(KX::JoystickType type);

    void Start() override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;

protected:
    void HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius,
                     Engine::Camera* camera) override;
    void PointerUp(Engine::PointerEventData* eventData) override;
};

} // namespace KX
