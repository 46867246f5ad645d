/*
 * Scrolls content under a view by moving the content's anchored position. Both rectangles are
 * measured as bounds in the view's local space, and dragging, per-frame motion and the normalised
 * position work from those cached bounds, so UpdateBounds has to run before they are read. A drag
 * records where it began and places the content relative to that. LateUpdate derives a velocity
 * from the movement during the drag, spends it afterwards, and then compares the result with the
 * last snapshot to decide whether to raise the event.
 */
#include "platform/engine/ui/ScrollRect.h"

#include <cmath>

#include "platform/engine/time/Time.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace Engine {

namespace {
// How far content pulled past the edge by `overStretching` shows, for a view of `viewSize`.
float RubberDelta(float overStretching, float viewSize) {
    // The result levels off towards viewSize however far the pull goes. A pull of 100 in a view of
    // 200 gives (1 - 1 / 1.275) * 200, about 43.
    return (1.0f - 1.0f / (std::abs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize *
           Mathf::Sign(overStretching);
}
bool LeftButtonOrTouch(const PointerEventData& eventData) {
    // Touches pass whatever their id, a mouse only with pointer id -1.
    return !eventData.IsMouse() || eventData.pointerId == -1;
}
} // namespace

RectTransform* ScrollRect::viewRect() const {
    return viewport_ ? viewport_.get() : rectTransform();
}

void ScrollRect::UpdateBounds() {
    const RectTransform* view = viewRect();
    const RectTransform* content = content_.get();
    if (!view) return;
    const Rect viewArea = view->rect();
    viewBounds_ = Bounds(Vector3(viewArea.center().x, viewArea.center().y, 0.0f),
                         Vector3(viewArea.width, viewArea.height, 0.0f));
    if (!content) {
        contentBounds_ = Bounds();
        return;
    }
    // Corners go through world space into the view's space, so rotated or scaled content still
    // yields an axis-aligned box comparable with viewBounds_.
    const Matrix4x4 toView = view->worldToLocalMatrix();
    const auto corners = content->GetWorldCorners();
    // Starting from a real corner matters: starting from zero would stretch the box to include the
    // view's origin.
    Vector3 lo = toView.MultiplyPoint3x4(corners[0]);
    Vector3 hi = lo;
    for (const auto& corner : corners) {
        const Vector3 p = toView.MultiplyPoint3x4(corner);
        lo = Vector3::Min(lo, p);
        hi = Vector3::Max(hi, p);
    }
    contentBounds_ = Bounds();
    contentBounds_.SetMinMax(lo, hi);
    // Content smaller than the view is treated as view-sized, grown around the content's pivot.
    Vector3 size = contentBounds_.size();
    Vector3 center = contentBounds_.center;
    const Vector2 pivot = content->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        const float excess = viewBounds_.size()[axis] - size[axis];
        if (excess > 0.0f) {
            // With pivot 1, content from 0 to 60 in a view of 100 has an excess of 40: the centre
            // moves from 30 to 10 and the box spans -40 to 60, so the edge at the pivot stays put.
            center[axis] -= excess * (pivot[axis] - 0.5f);
            size[axis] += excess;
        }
    }
    contentBounds_ = Bounds(center, size);
}

// The correction that makes the content cover the view again after it has moved by `delta`; zero
// on an axis that is disabled or needs none.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset = Vector2::zero();
    if (movementType_ == MovementType::Unrestricted) return offset;
    Vector2 min{contentBounds_.min().x, contentBounds_.min().y};
    Vector2 max{contentBounds_.max().x, contentBounds_.max().y};
    const Vector2 viewMin{viewBounds_.min().x, viewBounds_.min().y};
    const Vector2 viewMax{viewBounds_.max().x, viewBounds_.max().y};
    const bool enabled[2] = {horizontal_, vertical_};
    for (int axis = 0; axis < 2; ++axis) {
        if (!enabled[axis]) continue;
        min[axis] += delta[axis];
        max[axis] += delta[axis];
        const float maxOffset = viewMax[axis] - max[axis];
        const float minOffset = viewMin[axis] - min[axis];
        // With a view of 0 to 100 and content of -50 to 150, a delta of 70 puts the content's
        // minimum at 20, so the offset is -20. UpdateBounds makes the content at least view-sized,
        // so a gap can open at one end at a time and one branch is enough.
        if (minOffset < -0.001f)
            offset[axis] = minOffset;
        else if (maxOffset > 0.001f)
            offset[axis] = maxOffset;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* content = content_.get();
    if (!content) return;
    const Vector2 current = content->anchoredPosition();
    // A disabled axis keeps its present coordinate, whatever the caller worked out for it.
    if (!horizontal_) position.x = current.x;
    if (!vertical_) position.y = current.y;
    if (position == current) return;
    content->SetAnchoredPosition(position);
    // LateUpdate reads the bounds again after this call, both to detect a change and to report the
    // position, so they must match the new place.
    UpdateBounds();
}

float ScrollRect::NormalizedPosition(int axis) const {
    const float contentSize = contentBounds_.size()[axis];
    const float viewSize = viewBounds_.size()[axis];
    const float contentMin = contentBounds_.min()[axis];
    const float viewMin = viewBounds_.min()[axis];
    // Content no larger than the view has no scroll range to divide by, so the answer is one end
    // or the other.
    if (contentSize <= viewSize || Mathf::Approximately(contentSize, viewSize))
        return viewMin > contentMin ? 1.0f : 0.0f;
    // The share of the hidden length that lies before the view's minimum: content from -50 to 150
    // in a view of 0 to 100 gives 50 / 100 = 0.5.
    return (viewMin - contentMin) / (contentSize - viewSize);
}

float ScrollRect::horizontalNormalizedPosition() const {
    // The cast lets a const getter refresh the cached bounds, so the answer fits the layout at
    // this call and not that of the last frame.
    const_cast<ScrollRect*>(this)->UpdateBounds();
    return NormalizedPosition(0);
}

float ScrollRect::verticalNormalizedPosition() const {
    const_cast<ScrollRect*>(this)->UpdateBounds();
    return NormalizedPosition(1);
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* content = content_.get();
    if (!content) return;
    UpdateBounds();
    const float hidden = contentBounds_.size()[axis] - viewBounds_.size()[axis];
    // The inverse of NormalizedPosition: with 100 hidden, a view minimum of 0 and a value of 0.25,
    // the content's minimum belongs at -25.
    const float wantedMin = viewBounds_.min()[axis] - value * hidden;
    Vector3 local = content->localPosition();
    const float next = local[axis] + wantedMin - contentBounds_.min()[axis];
    if (std::abs(local[axis] - next) > 0.01f) {
        local[axis] = next;
        content->SetLocalPosition(local);
        // Leftover speed would carry the content away from the position just set.
        velocity_[axis] = 0.0f;
        UpdateBounds();
    }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
    if (LeftButtonOrTouch(eventData)) velocity_ = Vector2::zero();
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    const RectTransform* view = viewRect();
    if (!LeftButtonOrTouch(eventData) || !IsActive() || !view || !content_) return;
    UpdateBounds();
    pointerStartLocalCursor_ = Vector2::zero();
    RectTransformUtility::ScreenPointToLocalPointInRectangle(
        *view, eventData.position, eventData.pressEventCamera(), pointerStartLocalCursor_);
    contentStartPosition_ = content_->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    const RectTransform* view = viewRect();
    if (!dragging_ || !LeftButtonOrTouch(eventData) || !IsActive() || !view || !content_) return;
    Vector2 localCursor;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*view, eventData.position,
                                                                  eventData.pressEventCamera(), localCursor))
        return;
    UpdateBounds();
    // Measured from the start of the drag and not from the last event, so content held at an edge
    // picks up the pointer again at the same spot when it comes back.
    Vector2 position = contentStartPosition_ + (localCursor - pointerStartLocalCursor_);
    // The bounds describe the content where it is now, so the wanted position is passed as a
    // distance from there.
    const Vector2 offset = CalculateOffset(position - content_->anchoredPosition());
    position += offset;
    if (movementType_ == MovementType::Elastic) {
        // The full correction is already in `position`; taking the rubber delta off gives part of
        // the pull back. Pulled 100 too far in a view of 200, the offset is -100 and about 43
        // still shows.
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0.0f) position[axis] -= RubberDelta(offset[axis], viewBounds_.size()[axis]);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
    if (LeftButtonOrTouch(eventData)) dragging_ = false;
}

void ScrollRect::OnEnable() {
    UpdateBounds();
    // Counts the current state as already reported, so enabling by itself raises no event when
    // content is set.
    UpdatePrevData();
}

void ScrollRect::OnDisable() {
    // A flag left true would keep LateUpdate from springing the content back after the next
    // enable.
    dragging_ = false;
    velocity_ = Vector2::zero();
}

void ScrollRect::LateUpdate() {
    RectTransform* content = content_.get();
    if (!content) return;
    UpdateBounds();
    const float dt = Time::unscaledDeltaTime();
    const Vector2 offset = CalculateOffset(Vector2::zero());
    if (!dragging_ && (offset != Vector2::zero() || velocity_ != Vector2::zero()) && dt > 0.0f) {
        Vector2 position = content->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            if (movementType_ == MovementType::Elastic && offset[axis] != 0.0f) {
                float speed = velocity_[axis];
                // The spring starts from the current velocity and writes its own back through
                // `speed`, so a glide past the edge turns into the return without a jump.
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed,
                                                   elasticity_, Mathf::Infinity, dt);
                if (std::abs(speed) < 1.0f) speed = 0.0f;
                velocity_[axis] = speed;
            } else if (inertia_) {
                // Raising the rate to dt makes the slowdown independent of the frame rate: at
                // 0.135, two steps of half a second leave 0.367 * 0.367 = 0.135, the same as one
                // step of a second.
                velocity_[axis] *= std::pow(decelerationRate_, dt);
                // Decay by a factor only creeps towards zero, so slow movement is cut off here.
                if (std::abs(velocity_[axis]) < 1.0f) velocity_[axis] = 0.0f;
                position[axis] += velocity_[axis] * dt;
            } else {
                velocity_[axis] = 0.0f;
            }
        }
        if (movementType_ == MovementType::Clamped)
            position += CalculateOffset(position - content->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia_ && dt > 0.0f) {
        // prevPosition_ must still hold the earlier snapshot here, so this has to come before
        // UpdatePrevData.
        const Vector2 newVelocity = (content->anchoredPosition() - prevPosition_) / dt;
        // Blending evens out jerky pointer input: at a dt of 0.02 the velocity moves a fifth of
        // the way to the newest reading.
        velocity_ = Vector2::Lerp(velocity_, newVelocity, dt * 10.0f);
    }
    // hasPrevData_ is false if there was no content at the last snapshot, so the first frame with
    // content reports.
    if (!hasPrevData_ || !(viewBounds_ == prevViewBounds_) || !(contentBounds_ == prevContentBounds_) ||
        !(content->anchoredPosition() == prevPosition_)) {
        onValueChanged.Invoke(Vector2(NormalizedPosition(0), NormalizedPosition(1)));
        UpdatePrevData();
    }
}

void ScrollRect::UpdatePrevData() {
    prevPosition_ = content_ ? content_->anchoredPosition() : Vector2::zero();
    prevViewBounds_ = viewBounds_;
    prevContentBounds_ = contentBounds_;
    hasPrevData_ = content_ != nullptr;
}

} // namespace Engine
