#include "framework/ui/UISlider.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/math/Mathf.h"

namespace KX {

namespace {

// Truncation toward zero that saturates at the ends of the integer type instead of overflowing.
template <class Int> Int Truncate(float value) {
    // NaN compares false with both limits, and casting it to an integer is undefined, so it goes
    // first.
    if (std::isnan(value)) return 0;
    // The maximum rounds up as a float (2147483647 becomes 2147483648), so equality must saturate
    // too: casting that value would overflow.
    if (value >= static_cast<float>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (value <= static_cast<float>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

} // namespace

void UISlider::Init() {
    slider = OwnComponent<Engine::Slider>();
    if (!slider) {
        // A scene from a package may lack it; the control then does nothing rather than end the app.
        Engine::Debug::LogWarning("UISlider on " + gameObject()->name() + " has no Slider: it does nothing");
        return;
    }
    // Registered once even when the container initialises again.
    slider->onValueChanged.RemoveListener({this, &UISlider::OnSliderValueChanged});
    slider->onValueChanged.AddListener({this, &UISlider::OnSliderValueChanged});
    Engine::Transform* child = transform()->Find("LabValue");
    labValue = child ? child->GetComponent<Engine::TextLabel>() : nullptr;
    if (OnValueChangedAction) OnValueChangedAction(0.0f);
    SetShowText();
}

void UISlider::SetMaxNum(std::int64_t value) {
    maxNum = value;
    SetShowText();
}

float UISlider::SliderValue() const {
    return slider ? slider->value() : 0.0f;
}

void UISlider::SetSliderValue(float value) {
    if (slider) slider->SetValue(value);
}

std::int32_t UISlider::NowNum() const {
    // With `maxNum` 25 and position 0.5, the product 12.5 gives 12.
    return Truncate<std::int32_t>(SliderValue() * static_cast<float>(maxNum));
}

std::int64_t UISlider::Value() const {
    const float value = SliderValue();
    // Skips the float product, which is exact only up to 16777216: a `maxNum` of 16777217 would
    // come back one lower.
    if (Engine::Mathf::Approximately(value, 1.0f)) return maxNum;
    return Truncate<std::int64_t>(value * static_cast<float>(maxNum));
}

void UISlider::OnSliderValueChanged(float value) {
    if (OnValueChangedAction) OnValueChangedAction(value);
    SetShowText();
}

void UISlider::SetShowText() {
    Engine::TextLabel* label = labValue.get();
    if (!label) return;
    const float value = SliderValue();
    if (Engine::Mathf::Approximately(value, 1.0f))
        label->SetText(std::to_string(maxNum));
    else
        label->SetText(std::to_string(Truncate<std::int32_t>(value * static_cast<float>(maxNum))));
}

} // namespace KX
