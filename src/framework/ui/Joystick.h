#pragma once
// The on-screen stick: a round background with a handle. While the player drags on the joystick's
// rectangle, the pointer's offset from the background's centre, in background radii, is the input:
// components from -1 to 1, kept on the unit circle, read as none up to `deadZone`, limited to one axis
// by `axisOptions`, and optionally snapped to -1, 0 or 1 (`snapX`, `snapY`). The handle follows the
// input. The drag callables receive the input's direction (unit length or zero), never its size.
// Losing the application's focus ends the press without `OnDragEnd`.
#include <functional>

#include "framework/ui/JoystickTypes.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

class KX_API Joystick : public Engine::Behaviour,
                        public Engine::IPointerDownHandler,
                        public Engine::IPointerUpHandler,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
public:
    using DragCallback = std::function<void(float x, float y, Engine::PointerEventData& eventData)>;
    using DragEndCallback = std::function<void(Engine::PointerEventData& eventData)>;

    // How far the handle may travel, in background radii.
    float handleRange = 1.0f;
    float deadZone = 0.0f;
    KX::AxisOptions axisOptions = KX::AxisOptions::Both;
    bool snapX = false;
    bool snapY = false;
    Engine::Ref<Engine::RectTransform> background;
    Engine::Ref<Engine::RectTransform> handle;
    // The joystick's own rectangle, the touch area; found at start.
    Engine::Ref<Engine::RectTransform> baseRect;
    DragCallback OnDragBegin;
    DragCallback OnDragging;
    DragEndCallback OnDragEnd;
    Engine::Ref<Engine::Canvas> canvas;
    // None for a canvas drawn in screen space without a camera.
    Engine::Ref<Engine::Camera> cam;
    Engine::Vector2 input;
    // Half-angle, in degrees, of the cones around up and down in which vertical snapping keeps a sign.
    float verticalAngle = 67.5f;
    // Snapped components stay 0 until the raw component's size exceeds this.
    float effectRange = 0.9f;
    bool isDragging = false;

    float Horizontal() const;
    float Vertical() const;
    Engine::Vector2 Direction() const { return {Horizontal(), Vertical()}; }
    float HandleRange() const noexcept { return handleRange; }
    void SetHandleRange(float value);
    float DeadZone() const noexcept { return deadZone; }
    void SetDeadZone(float value);
    KX::AxisOptions AxisOptions() const noexcept { return axisOptions; }
    void SetAxisOptions(KX::AxisOptions value) noexcept { axisOptions = value; }
    bool SnapX() const noexcept { return snapX; }
    void SetSnapX(bool value) noexcept { snapX = value; }
    bool SnapY() const noexcept { return snapY; }
    void SetSnapY(bool value) noexcept { snapY = value; }

    void Start() override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerUp(Engine::PointerEventData& eventData) final { PointerUp(&eventData); }
    void OnBeginDrag(Engine::PointerEventData& eventData) override;
    void OnDrag(Engine::PointerEventData& eventData) override;
    void OnEndDrag(Engine::PointerEventData& eventData) override;
    void OnApplicationFocus(bool hasFocus) override;

    // The anchored position for `background` that puts its centre under `screenPosition`; (0, 0) when
    // the point cannot be projected onto the joystick's rectangle.
    Engine::Vector2 ScreenPointToAnchoredPosition(Engine::Vector2 screenPosition) const;

protected:
    // Turns the raw input (its size, its direction, the background's radius) into `input`.
    virtual void HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius,
                             Engine::Camera* camera);
    // The pointer-up step; `eventData` is none when the focus was lost.
    virtual void PointerUp(Engine::PointerEventData* eventData);
    void FormatInput();
    // Puts the background's centre under the pointer and shows it (floating behaviours).
    void ShowBackgroundAt(Engine::Vector2 screenPosition);
    // Moves the background after a pointer pulling beyond `threshold` radii (dynamic behaviours).
    void DragBackground(float threshold, float magnitude, Engine::Vector2 normalised, Engine::Vector2 radius);

private:
    // Input from the pointer at `position`, against the background's centre on screen.
    void UpdateInput(Engine::Vector2 position, Engine::Vector2& radius);
    float SnapFloat(float value, KX::AxisOptions snapAxis) const;
    Engine::Vector2 InputDirection() const;
};

} // namespace KX
