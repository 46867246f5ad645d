#include "framework/ui/UICheckBox.h"

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "framework/ui/CheckBoxGroup.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"

namespace KX {

Engine::Graphic& UICheckBox::Select() const {
    Engine::Graphic* shown = select.get();
    if (!shown) throw Base::InvalidOperationException("UICheckBox " + name() + " has no select graphic");
    return *shown;
}

void UICheckBox::Init() {
    if (CheckBoxGroup* owner = group.get()) owner->RegisterCheckBox(this);
}

void UICheckBox::Release() {
    onValueChanged.RemoveAllListeners();
}

void UICheckBox::SetAlpha(float alpha) {
    for (Engine::Graphic* graphic : {background.get(), select.get()}) {
        if (!graphic) continue;
        Engine::Color color = graphic->color();
        color.a = alpha;
        graphic->SetColor(color);
    }
}

void UICheckBox::SetColor(Engine::Color color) {
    for (Engine::Graphic* graphic : {background.get(), select.get()})
        if (graphic) graphic->SetColor(color);
}

void UICheckBox::OnPointerClick(Engine::PointerEventData&) {
    if (!touchable || (conditionAction && !conditionAction())) return;
    Set(!isOn);
}

void UICheckBox::OnEnable() {
    UpdateLook();
}

void UICheckBox::Set(bool value) {
    if (value && soundID != -1) EventSystem<>::DefaultInt().Dispatch(KXEvent::PlaySound, soundID);
    if (value != isOn) {
        CheckBoxGroup* owner = group.get();
        if (owner && !value && owner->lastChecked == this && !owner->alowSwitchOff) return;
        isOn = value;
        if (value && owner) owner->NotifyCheckBoxOn(this);
        UpdateLook();
    }
    onValueChanged.Invoke(value);
}

void UICheckBox::UpdateLook() {
    if (Engine::Transform* off = offGraphic.get()) off->gameObject()->SetActive(!isOn);
    Select().gameObject()->SetActive(isOn);
}

} // namespace KX
