#pragma once
// A joystick whose background appears where the pointer presses and hides on release.
#include "framework/ui/Joystick.h"

namespace KX {

class KX_API FloatingJoystick : public Joystick {
public:
    void Start() override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;

protected:
    void PointerUp(Engine::PointerEventData* eventData) override;
};

} // namespace KX
