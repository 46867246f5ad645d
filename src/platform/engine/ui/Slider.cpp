/*
 * Keeps a slider's value within its limits and shows it by moving the anchors of the fill and
 * handle rectangles. A new value goes through Set, which clamps it and stops there if nothing
 * changed. Pointer input joins the same path: a position along the track becomes a fraction, and
 * the fraction a value. The direction changes how fractions map to the track, not the value.
 */
#include "platform/engine/ui/Slider.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace Engine {

void Slider::SetMinValue(float value) {
    minValue_ = value;
    Set(value_, true);
}

void Slider::SetMaxValue(float value) {
    maxValue_ = value;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool value) {
    wholeNumbers_ = value;
    Set(value_, true);
}

void Slider::SetDirection(Direction value) {
    direction_ = value;
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    // Equal limits leave no range to measure against.
    if (Mathf::Approximately(minValue_, maxValue_)) return 0.0f;
    return Mathf::InverseLerp(minValue_, maxValue_, value_);
}

void Slider::SetNormalizedValue(float value) {
    SetValue(Mathf::Lerp(minValue_, maxValue_, value));
}

void Slider::SetFillRect(RectTransform* value) {
    fillRect_ = value;
    UpdateVisuals();
}

void Slider::SetHandleRect(RectTransform* value) {
    handleRect_ = value;
    UpdateVisuals();
}

float Slider::ClampValue(float input) const {
    // Sorting the limits lets a range run backwards: a minimum of 10 and a maximum of 0 still
    // clamp to 0 through 10.
    float clamped = Mathf::Clamp(input, Mathf::Min(minValue_, maxValue_), Mathf::Max(minValue_, maxValue_));
    if (wholeNumbers_) clamped = std::round(clamped);
    return clamped;
}

void Slider::Set(float input, bool sendCallback) {
    const float next = ClampValue(input);
    if (value_ == next) return;
    value_ = next;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(value_);
}

void Slider::OnEnable() {
    Set(value_, false);
    // Set returns early when the stored value is already in range, so the first drawing needs its
    // own call.
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int i = axis();
    const float fraction = normalizedValue();
    if (RectTransform* fill = fillRect_.get()) {
        Vector2 min = Vector2::zero();
        Vector2 max = Vector2::one();
        // The other axis keeps anchors 0 and 1. Reversed, a fraction of 0.3 fills from 0.7 to 1.
        if (reverse())
            min[i] = 1.0f - fraction;
        else
            max[i] = fraction;
        fill->SetAnchorMin(min);
        fill->SetAnchorMax(max);
    }
    if (RectTransform* handle = handleRect_.get()) {
        Vector2 min = Vector2::zero();
        Vector2 max = Vector2::one();
        // Equal anchors pin the handle to one point along the track.
        min[i] = max[i] = reverse() ? 1.0f - fraction : fraction;
        handle->SetAnchorMin(min);
        handle->SetAnchorMax(max);
    }
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
    // The track is the area the fill or the handle moves in: their parent, else the slider itself.
    RectTransform* track = rectTransform();
    if (RectTransform* part = handleRect_ ? handleRect_.get() : fillRect_.get())
        if (auto* parent = dynamic_cast<RectTransform*>(part->parent())) track = parent;
    if (!track) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*track, eventData.position,
                                                                  eventData.pressEventCamera(), local))
        return;
    const int i = axis();
    const Rect r = track->rect();
    const float length = r.size()[i];
    if (length <= 0.0f) return;
    // Subtracting the minimum makes the result independent of the track's pivot: on a track from
    // -100 to 100, local 50 gives 150 / 200 = 0.75, or 0.25 when reversed.
    const float fraction = Mathf::Clamp01((local[i] - r.min()[i]) / length);
    SetNormalizedValue(reverse() ? 1.0f - fraction : fraction);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    if (!interactable_ || (eventData.IsMouse() && eventData.pointerId != -1)) return;
    UpdateDrag(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!interactable_) return;
    UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    // Without the threshold even a small movement counts as a drag.
    eventData.useDragThreshold = false;
}

} // namespace Engine
