/*
 * Converts drags on an on-screen stick into a two-component input and moves the handle to match.
 * Start finds the rectangle, canvas and camera that the drag handlers rely on, so it has to run
 * first. A drag event measures the pointer against the background's centre, drops a disabled axis,
 * applies the dead zone and the unit limit, and then passes the listener the direction alone. The
 * result stays in input, which Horizontal and Vertical read with optional snapping, until a
 * release, the end of the drag or a loss of focus sets it to zero.
 */
#include "framework/ui/Joystick.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace KX {

namespace {
// Vectors no longer than this count as having no direction, which keeps the divisions by length
// away from zero.
constexpr float kNoLength = 0.00001f;
const Engine::Vector2 kCentre{0.5f, 0.5f};
} // namespace

void Joystick::SetHandleRange(float value) {
    handleRange = std::abs(value);
}

void Joystick::SetDeadZone(float value) {
    deadZone = std::abs(value);
}

void Joystick::Start() {
    // Both fields are public and can be set without their setters, so the sign is dropped here as
    // well.
    handleRange = std::abs(handleRange);
    deadZone = std::abs(deadZone);
    baseRect = dynamic_cast<Engine::RectTransform*>(transform());
    // A scene file may leave out the rect or the parts; such a stick stays off rather than crash.
    if (!baseRect || !background || !handle) {
        Engine::Debug::LogWarning("Joystick " + gameObject()->name() +
                                  " needs a rect transform, a background and a handle; it is switched off");
        SetEnabled(false);
        return;
    }
    auto* image = gameObject()->GetComponentInChildren<Engine::Image>(true);
    canvas = image ? image->canvas() : nullptr;
    cam = canvas ? canvas->worldCamera() : nullptr;
    background->SetPivot(kCentre);
    // With anchors and pivot all at the centre, an anchored position of zero is the handle's rest
    // position, which the release code relies on.
    handle->SetAnchorMin(kCentre);
    handle->SetAnchorMax(kCentre);
    handle->SetPivot(kCentre);
    handle->SetAnchoredPosition(Engine::Vector2::zero());
}

void Joystick::OnPointerDown(Engine::PointerEventData&) {}

void Joystick::ShowBackgroundAt(Engine::Vector2 screenPosition) {
    background->SetAnchoredPosition(ScreenPointToAnchoredPosition(screenPosition));
    background->gameObject()->SetActive(true);
}

// Moves the background only by the part of the pull beyond the threshold, converted from radii to
// units. With threshold 1, magnitude 1.5, direction (1, 0) and radius 50, it shifts 25 to the
// right.
void Joystick::DragBackground(float threshold, float magnitude, Engine::Vector2 normalised,
                              Engine::Vector2 radius) {
    if (magnitude <= threshold) return;
    const Engine::Vector2 difference = normalised * (magnitude - threshold);
    background->SetAnchoredPosition(background->anchoredPosition() +
                                    Engine::Vector2::Scale(difference, radius));
}

void Joystick::UpdateInput(Engine::Vector2 position, Engine::Vector2& radius) {
    const Engine::Vector2 centre =
        Engine::RectTransformUtility::WorldToScreenPoint(cam.get(), background->position());
    radius = background->sizeDelta() / 2.0f;
    const float scale = canvas->scaleFactor();
    // The radius is in canvas units and the pointer in screen pixels, so the scale factor joins
    // the two. A background 200 wide at scale 2 has an on-screen radius of 200 pixels, and a
    // pointer 100 pixels right of centre gives x = 0.5.
    input = {(position.x - centre.x) / (radius.x * scale), (position.y - centre.y) / (radius.y * scale)};
    FormatInput();
    // Measured after FormatInput, so movement along a dropped axis counts neither towards the dead
    // zone nor towards the unit limit.
    const float magnitude = input.magnitude();
    const Engine::Vector2 normalised = magnitude > kNoLength ? input / magnitude : Engine::Vector2::zero();
    HandleInput(magnitude, normalised, radius, cam.get());
}

void Joystick::FormatInput() {
    if (axisOptions == KX::AxisOptions::Horizontal)
        input.y = 0.0f;
    else if (axisOptions == KX::AxisOptions::Vertical)
        input.x = 0.0f;
}

// With a dead zone of 0.2, a length of 0.2 becomes zero, 0.5 stays as it is without rescaling, and
// 1.5 is cut to length 1.
void Joystick::HandleInput(float magnitude, Engine::Vector2 normalised, Engine::Vector2, Engine::Camera*) {
    if (magnitude > deadZone) {
        if (magnitude > 1.0f) input = normalised;
    } else {
        input = Engine::Vector2::zero();
    }
}

Engine::Vector2 Joystick::InputDirection() const {
    const float length = input.magnitude();
    return length > kNoLength ? input / length : Engine::Vector2::zero();
}

void Joystick::OnBeginDrag(Engine::PointerEventData& eventData) {
    isDragging = true;
    Engine::Vector2 radius;
    UpdateInput(eventData.position, radius);
    const Engine::Vector2 direction = InputDirection();
    if (OnDragBegin) OnDragBegin(direction.x, direction.y, eventData);
}

void Joystick::OnDrag(Engine::PointerEventData& eventData) {
    // Chosen anew on each drag event, replacing the camera stored by Start: only the
    // ScreenSpaceCamera mode projects through one.
    cam = nullptr;
    if (canvas->renderMode() == Engine::RenderMode::ScreenSpaceCamera) cam = canvas->worldCamera();
    Engine::Vector2 radius;
    UpdateInput(eventData.position, radius);
    // Uses the limited input, not the raw pointer, so the handle stops at handleRange radii
    // however far the finger goes.
    handle->SetAnchoredPosition({input.x * radius.x * handleRange, input.y * radius.y * handleRange});
    const Engine::Vector2 direction = InputDirection();
    if (OnDragging) OnDragging(direction.x, direction.y, eventData);
}

// Must accept a null event, which is what a loss of focus passes.
void Joystick::PointerUp(Engine::PointerEventData*) {
    input = Engine::Vector2::zero();
    handle->SetAnchoredPosition(Engine::Vector2::zero());
    isDragging = false;
}

void Joystick::OnEndDrag(Engine::PointerEventData& eventData) {
    // The state is reset before the callback, so a listener that reads the stick already sees it
    // at rest.
    input = Engine::Vector2::zero();
    handle->SetAnchoredPosition(Engine::Vector2::zero());
    isDragging = false;
    if (OnDragEnd) OnDragEnd(eventData);
}

void Joystick::OnApplicationFocus(bool hasFocus) {
    if (!hasFocus) PointerUp(nullptr);
}

float Joystick::Horizontal() const {
    return snapX ? SnapFloat(input.x, KX::AxisOptions::Horizontal) : input.x;
}

float Joystick::Vertical() const {
    return snapY ? SnapFloat(input.y, KX::AxisOptions::Vertical) : input.y;
}

// Returns -1, 0 or 1 for one component. When both axes are kept, the angle from straight up also
// decides. With effectRange lowered to 0.3, input (0.35, 0.9) lies about 21 degrees from up, so x
// snaps to 0 and y to 1, while (0.6, 0.6) at 45 degrees gives 1 for both.
float Joystick::SnapFloat(float value, KX::AxisOptions snapAxis) const {
    if (value >= -effectRange && value <= effectRange) return 0.0f;
    if (value == 0.0f) return value;
    const float sign = value > 0.0f ? 1.0f : -1.0f;
    if (axisOptions != KX::AxisOptions::Both) return sign;
    const float angle = Engine::Vector2::Angle(input, Engine::Vector2::up());
    if (snapAxis == KX::AxisOptions::Horizontal) return angle < 22.5f || angle > 157.5f ? 0.0f : sign;
    if (snapAxis == KX::AxisOptions::Vertical) {
        // At the default 67.5 the sign is kept up to 67.5 degrees and again from 112.5, and the
        // band between them reads as 0.
        if (angle <= verticalAngle) return sign;
        return angle < 180.0f - verticalAngle ? 0.0f : sign;
    }
    return value;
}

Engine::Vector2 Joystick::ScreenPointToAnchoredPosition(Engine::Vector2 screenPosition) const {
    Engine::Vector2 local;
    if (!Engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*baseRect, screenPosition,
                                                                          cam.get(), local))
        return Engine::Vector2::zero();
    const Engine::Vector2 size = baseRect->sizeDelta();
    // The local point is relative to the pivot, while an anchored position is relative to the
    // anchor, hence the two shifts. For a 400 by 400 rectangle with a centred pivot and the
    // background anchored at (0, 0), local (0, 0) becomes (200, 200).
    return local - Engine::Vector2::Scale(background->anchorMax(), size) +
           Engine::Vector2::Scale(baseRect->pivot(), size);
}

} // namespace KX
