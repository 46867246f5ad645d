/*
 * Holds one value with its limits and derives the fill, the handle and the normalised form from
 * them. Setting the value from code and dragging with the pointer both end in the private Set, so
 * clamping and notification happen in one place. The interactable flag holds back pointer input
 * alone; code can still change the value while it is off.
 */
#pragma once
// A value between a minimum and a maximum, shown by a fill rectangle and a handle and set by pressing
// or dragging along the slider. Every change of the value is reported to `onValueChanged`.
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/UIBehaviour.h"
#include "platform/engine/ui/UIEvent.h"

namespace Engine {

class KX_API Slider : public UIBehaviour,
               public IPointerDownHandler,
               public IDragHandler,
               public IInitializePotentialDragHandler {
public:
    // The first two run along x, the last two along y. RightToLeft and TopToBottom put the minimum
    // value at the high end of the axis.
    enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

    float minValue() const noexcept { return minValue_; }
    void SetMinValue(float value);
    float maxValue() const noexcept { return maxValue_; }
    void SetMaxValue(float value);
    bool wholeNumbers() const noexcept { return wholeNumbers_; }
    void SetWholeNumbers(bool value);
    Direction direction() const noexcept { return direction_; }
    void SetDirection(Direction value);
    bool interactable() const noexcept { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }

    float value() const noexcept { return value_; }
    void SetValue(float value) { Set(value, true); }
    // Clamps and redraws like SetValue but calls no listener, so a listener can write a value back
    // without starting another round.
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float normalizedValue() const;
    // Takes a fraction of the range: between 10 and 20, 0.25 gives 12.5, which whole numbers round
    // to 13.
    void SetNormalizedValue(float value);

    RectTransform* fillRect() const { return fillRect_.get(); }
    void SetFillRect(RectTransform* value);
    RectTransform* handleRect() const { return handleRect_.get(); }
    void SetHandleRect(RectTransform* value);

    UIEvent<float> onValueChanged;

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnEnable() override;

private:
    void Set(float input, bool sendCallback);
    float ClampValue(float input) const;
    void UpdateVisuals();
    void UpdateDrag(const PointerEventData& eventData);
    bool reverse() const {
        return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom;
    }
    // The index into a Vector2: 0 for x, 1 for y.
    int axis() const {
        return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1;
    }

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    // Assigned in Set alone, after clamping.
    float value_ = 0.0f;
    Direction direction_ = Direction::LeftToRight;
    bool interactable_ = true;
    // Either rectangle may be null; UpdateVisuals then skips it.
    Ref<RectTransform> fillRect_;
    Ref<RectTransform> handleRect_;
};

} // namespace Engine
