#pragma once
// A floating joystick whose background is dragged along by a pointer pulling beyond `moveThreshold`
// radii.
#include "framework/ui/Joystick.h"

namespace KX {

class KX_API DynamicJoystick : public Joystick {
public:
    float moveThreshold = 1.0f;

    float MoveThreshold() const noexcept { return moveThreshold; }
    void SetMoveThreshold(float value);

    void Start() override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;

protected:
    void HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius,
                     Engine::Camera* camera) override;
    void PointerUp(Engine::PointerEventData* eventData) override;
};

} // namespace KX
