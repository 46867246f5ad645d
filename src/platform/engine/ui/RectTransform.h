#pragma once
// The placement of a UI object: a rectangle anchored to its parent's rectangle.
// The anchors are fractions of the parent rectangle; the pivot is the fraction of the own rectangle that
// sits at the anchored position, measured from the anchor reference point (the anchors' span
// interpolated at the pivot). The size is the anchors' span of the parent plus `sizeDelta`.
// The local position always follows from these values, so a parent that is resized or re-anchored
// moves and resizes its children along.
#include <array>

#include "platform/base/Export.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"

namespace Engine {

class KX_API RectTransform : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    RectTransform() = default;

    Vector2 anchorMin() const noexcept { return anchorMin_; }
    void SetAnchorMin(Vector2 value);
    Vector2 anchorMax() const noexcept { return anchorMax_; }
    void SetAnchorMax(Vector2 value);
    Vector2 pivot() const noexcept { return pivot_; }
    void SetPivot(Vector2 value);
    Vector2 anchoredPosition() const noexcept { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 value);
    Vector3 anchoredPosition3D() const {
        return {anchoredPosition_.x, anchoredPosition_.y, localPosition().z};
    }
    void SetAnchoredPosition3D(Vector3 value);
    Vector2 sizeDelta() const noexcept { return sizeDelta_; }
    void SetSizeDelta(Vector2 value);
    // The lower-left and upper-right corners relative to the lower-left and upper-right anchors.
    Vector2 offsetMin() const { return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_); }
    void SetOffsetMin(Vector2 value);
    Vector2 offsetMax() const {
        return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
    }
    void SetOffsetMax(Vector2 value);

    // The rectangle in this object's local space (its pivot at the origin).
    Rect rect() const noexcept { return rect_; }
    void SetSizeWithCurrentAnchors(Axis axis, float size);

    // Bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    void SetLocalPosition(Vector3 value) override;

    std::unique_ptr<Transform> NewOfSameKind() const override { return std::make_unique<RectTransform>(); }
    // Anchors, pivot, size and anchored position too; onto a plain transform only its local values.
    void CopyLocalPlacementTo(Transform& copy) const override;

protected:
    void OnParentChanged(const Placement& before, bool worldPositionStays) override;

private:
    Rect ParentRect() const;
    Vector2 AnchorReference(const Rect& parentRect) const;
    // Recomputes the rectangle and the local position; children follow when the rectangle changed.
    void Refresh();
    void Refresh(const Rect& parentRect);

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{0.0f, 0.0f};
    Vector2 sizeDelta_{100.0f, 100.0f};
    Rect rect_{-50.0f, -50.0f, 100.0f, 100.0f};
};

} // namespace Engine
