#pragma once
// A viewport over a larger content rectangle that the pointer drags. After a drag the content keeps
// moving with its velocity, slowing down (inertia), and springs back inside the viewport (elastic) or
// is held inside it (clamped). The normalised position is (0, 0) at the bottom-left end of the content
// and (1, 1) at the top-right; every change is reported to `onValueChanged` at the end of the frame.
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UIBehaviour.h"
#include "platform/engine/ui/UIEvent.h"

namespace Engine {

class KX_API ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* value) { content_ = value; }
    // The visible area; the scroll rect's own rectangle when none is set.
    RectTransform* viewport() const { return viewport_.get(); }
    void SetViewport(RectTransform* value) { viewport_ = value; }
    bool horizontal() const noexcept { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool vertical() const noexcept { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    MovementType movementType() const noexcept { return movementType_; }
    void SetMovementType(MovementType value) { movementType_ = value; }
    float elasticity() const noexcept { return elasticity_; }
    void SetElasticity(float value) { elasticity_ = value; }
    bool inertia() const noexcept { return inertia_; }
    void SetInertia(bool value) { inertia_ = value; }
    // The fraction of the velocity left after one second.
    float decelerationRate() const noexcept { return decelerationRate_; }
    void SetDecelerationRate(float value) { decelerationRate_ = value; }

    Vector2 velocity() const noexcept { return velocity_; }
    void SetVelocity(Vector2 value) { velocity_ = value; }
    void StopMovement() { velocity_ = Vector2::zero(); }

    Vector2 normalizedPosition() const {
        return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
    }
    void SetNormalizedPosition(Vector2 value);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    UIEvent<Vector2> onValueChanged;

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    RectTransform* viewRect() const;
    void UpdateBounds();
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    void SetNormalizedPosition(float value, int axis);
    void UpdatePrevData();
    float NormalizedPosition(int axis) const;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    MovementType movementType_ = MovementType::Elastic;
    float elasticity_ = 0.1f;
    bool inertia_ = true;
    float decelerationRate_ = 0.135f;

    Vector2 velocity_;
    bool dragging_ = false;
    Vector2 pointerStartLocalCursor_;
    Vector2 contentStartPosition_;
    Bounds viewBounds_;
    Bounds contentBounds_;
    Vector2 prevPosition_;
    Bounds prevViewBounds_;
    Bounds prevContentBounds_;
    bool hasPrevData_ = false;
};

} // namespace Engine
