#pragma once
// A slider that stands for a whole number up to `maxNum`, shown on an optional child label
// "LabValue".
#include <cstdint>

#include "framework/ui/UIControl.h"
#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/Slider.h"

namespace KX {

class KX_API UISlider : public UIControl {
public:
    // The number the full slider stands for.
    std::int64_t maxNum = 100;
    // Told every slider value (and 0 once at `Init`).
    Base::Delegate<void(float)> OnValueChangedAction;

    void Init() override;

    std::int64_t MaxNum() const noexcept { return maxNum; }
    void SetMaxNum(std::int64_t value);
    float SliderValue() const;
    void SetSliderValue(float value);
    // The value times `maxNum`, truncated.
    std::int32_t NowNum() const;
    // The same, but `maxNum` itself when the slider is (approximately) full.
    std::int64_t Value() const;

private:
    void OnSliderValueChanged(float value);
    void SetShowText();

    Engine::Ref<Engine::Slider> slider;
    Engine::Ref<Engine::TextLabel> labValue;
};

} // namespace KX
