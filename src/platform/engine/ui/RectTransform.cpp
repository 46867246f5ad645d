#include "platform/engine/ui/RectTransform.h"

#include <typeinfo>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/ComponentCast.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

// A screen's container asks this of thousands of controls at once, nearly all with a plain rectangle.
RectTransform* UIBehaviour::rectTransform() const {
    Transform* own = transform();
    if (own && typeid(*own) == typeid(RectTransform)) return static_cast<RectTransform*>(own);
    return ComponentCast<RectTransform>(own);
}

void RectTransform::SetAnchorMin(Vector2 value) {
    anchorMin_ = value;
    Refresh();
}

void RectTransform::SetAnchorMax(Vector2 value) {
    anchorMax_ = value;
    Refresh();
}

void RectTransform::SetPivot(Vector2 value) {
    pivot_ = value;
    Refresh();
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
    anchoredPosition_ = value;
    Refresh();
}

void RectTransform::SetAnchoredPosition3D(Vector3 value) {
    anchoredPosition_ = {value.x, value.y};
    // The base version is called on purpose: the override would recompute anchoredPosition_ from
    // the old x and y and undo the line above.
    Transform::SetLocalPosition({localPosition().x, localPosition().y, value.z});
    Refresh();
}

void RectTransform::SetSizeDelta(Vector2 value) {
    sizeDelta_ = value;
    Refresh();
}

// Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, sizeDelta
// 100 and position 0, changing the offset from -50 to -30 gives sizeDelta 80 and position 10, so
// offsetMax stays 50.
void RectTransform::SetOffsetMin(Vector2 value) {
    const Vector2 offset = value - offsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += Vector2::Scale(offset, Vector2::one() - pivot_);
    Refresh();
}

void RectTransform::SetOffsetMax(Vector2 value) {
    const Vector2 offset = value - offsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += Vector2::Scale(offset, pivot_);
    Refresh();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = static_cast<int>(axis);
    const Rect parent = ParentRect();
    const float span = parent.size()[i] * (anchorMax_[i] - anchorMin_[i]);
    // With a parent 400 wide and anchors 0.25 and 0.75 the span is 200, so a size of 300 stores
    // 100.
    sizeDelta_[i] = size - span;
    Refresh();
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const Rect r = rect_;
    return {Vector3(r.xMin(), r.yMin(), 0.0f), Vector3(r.xMin(), r.yMax(), 0.0f),
            Vector3(r.xMax(), r.yMax(), 0.0f), Vector3(r.xMax(), r.yMin(), 0.0f)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    const Matrix4x4 toWorld = localToWorldMatrix();
    for (auto& corner : corners)
        corner = toWorld.MultiplyPoint3x4(corner);
    return corners;
}

void RectTransform::SetLocalPosition(Vector3 value) {
    // This is the inverse of the sum in Refresh, so a later Refresh arrives at the same position.
    anchoredPosition_ = Vector2(value.x, value.y) - AnchorReference(ParentRect());
    Transform::SetLocalPosition(value);
}

void RectTransform::OnParentChanged(const Placement& before, bool worldPositionStays) {
    if (!worldPositionStays) {
        Refresh();
        return;
    }
    // The world size stays too: what the new anchors' span adds or takes is given back to sizeDelta.
    const Vector2 oldSize = rect_.size();
    const Rect parent = ParentRect();
    const Vector2 span = Vector2::Scale(parent.size(), anchorMax_ - anchorMin_);
    sizeDelta_ = oldSize - span;
    Refresh();
    Transform::OnParentChanged(before, true);
}

Rect RectTransform::ParentRect() const {
    const auto* parentRect = dynamic_cast<const RectTransform*>(parent());
    return parentRect ? parentRect->rect_ : Rect();
}

Vector2 RectTransform::AnchorReference(const Rect& parentRect) const {
    // Anchors 0 and 1 with pivot 0.25 give 0.25; in a parent running from -200 with width 400 the
    // reference is -100.
    const Vector2 anchor = anchorMin_ + Vector2::Scale(anchorMax_ - anchorMin_, pivot_);
    return parentRect.min() + Vector2::Scale(parentRect.size(), anchor);
}

void RectTransform::Refresh() {
    Refresh(ParentRect());
}

void RectTransform::Refresh(const Rect& parent) {
    const Vector2 size = Vector2::Scale(parent.size(), anchorMax_ - anchorMin_) + sizeDelta_;
    // Placing the corner at minus pivot times size puts the pivot at the local origin: pivot 0.5
    // and size 100 start at -50.
    const Rect next(-Vector2::Scale(pivot_, size), size);
    const bool changed = !(next == rect_);
    rect_ = next;
    const Vector2 position = AnchorReference(parent) + anchoredPosition_;
    Transform::SetLocalPosition({position.x, position.y, localPosition().z});
    // Children depend only on this rectangle, so a pure move stops here.
    if (!changed || !gameObject()) return;
    // A content rectangle may hold thousands of items: the children get this rectangle handed down.
    for (const auto& child : gameObject()->children())
        if (auto* childRect = ComponentCast<RectTransform>(child->transform())) childRect->Refresh(rect_);
}

void RectTransform::CopyLocalPlacementTo(Transform& copy) const {
    if (auto* rect = dynamic_cast<RectTransform*>(&copy)) {
        rect->SetAnchorMin(anchorMin_);
        rect->SetAnchorMax(anchorMax_);
        rect->SetPivot(pivot_);
        rect->SetSizeDelta(sizeDelta_);
        // Restores z along with the anchored position, which the 2D setter would leave alone.
        rect->SetAnchoredPosition3D(anchoredPosition3D());
        copy.SetLocalRotation(localRotation());
        copy.SetLocalScale(localScale());
        return;
    }
    Transform::CopyLocalPlacementTo(copy);
}

} // namespace Engine
