#pragma once
// A two-state box that shows `select` while on and `offGraphic` while off. A click flips it unless
// `touchable` is false or `conditionAction` refuses; in a `CheckBoxGroup` at most one box is on.
// Setting it on asks for its sound as event `PlaySound` on `DefaultInt`, even when it is on already.
#include <cstdint>

#include "framework/ui/UIControl.h"
#include "framework/ui/UIEventBase.h"
#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/Graphic.h"

namespace KX {

class CheckBoxGroup;

class CheckBoxValueChanged : public UIEventBase<bool> {};

class KX_API UICheckBox : public UIControl,
                   public Engine::IPointerClickHandler,
                   public Engine::IPointerDownHandler,
                   public Engine::IPointerUpHandler,
                   public Engine::IPointerExitHandler {
public:
    using ConditionAction = Base::Delegate<bool()>;

    // 音效ID; -1 means no sound.
    std::int32_t soundID = 0;
    bool isOn = false;
    Engine::Ref<CheckBoxGroup> group;
    Engine::Ref<Engine::Graphic> background;
    Engine::Ref<Engine::Graphic> select;
    Engine::Ref<Engine::Transform> offGraphic;
    CheckBoxValueChanged onValueChanged;
    ConditionAction conditionAction;
    bool touchable = true;

    void Init() override;
    void Release() override;

    bool IsOn() const noexcept { return isOn; }
    void SetIsOn(bool value) { Set(value); }
    Engine::Graphic* BackgroundGraphic() const { return background.get(); }
    Engine::Graphic* SelectGraphic() const { return select.get(); }
    CheckBoxGroup* Group() const { return group.get(); }

    void SetAlpha(float alpha);
    void SetColor(Engine::Color color);

    void OnPointerClick(Engine::PointerEventData& eventData) override;
    void OnPointerDown(Engine::PointerEventData&) override {}
    void OnPointerUp(Engine::PointerEventData&) override {}
    void OnPointerExit(Engine::PointerEventData&) override {}
    void OnEnable() override;

private:
    friend class CheckBoxGroup;

    // The value rule: sound, the state (a group may refuse switching off its last box), the group's
    // other boxes off, the look, then the listeners with `value`.
    void Set(bool value);
    void UpdateLook();
    Engine::Graphic& Select() const;
};

} // namespace KX
