/*
 * Keeps a two-state box and its group in step. Clicks and code both end in `UICheckBox::Set`,
 * which switches the box, has the group turn the others off through their own `Set`, refreshes the
 * graphics and then calls the listeners. The group's `lastChecked` ties the two sides together, as
 * it names the box that may refuse to go off. A box with a group must be registered, as `Init`
 * does, before it is switched on.
 */
#include "framework/ui/UICheckBox.h"

#include <algorithm>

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
    // Touch lock and condition bind clicks only; `SetIsOn` goes straight to `Set`.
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
        // A refused switch-off ends here, so state, look and listeners stay untouched.
        if (owner && !value && owner->lastChecked == this && !owner->alowSwitchOff) return;
        isOn = value;
        if (value && owner) owner->NotifyCheckBoxOn(this);
        UpdateLook();
    }
    // Reached even when the value did not change, so listeners can be told the same value twice in
    // a row.
    onValueChanged.Invoke(value);
}

void UICheckBox::UpdateLook() {
    if (Engine::Transform* off = offGraphic.get()) off->gameObject()->SetActive(!isOn);
    Select().gameObject()->SetActive(isOn);
}

// The group keeps its boxes and switches them; it lives here because it and the box drive each other.
void CheckBoxGroup::SaveChecked(UICheckBox* checkBox) {
    lastChecked = checkBox;
}

bool CheckBoxGroup::Contains(const UICheckBox* checkBox) const {
    return std::any_of(lstCheckBoxs.begin(), lstCheckBoxs.end(),
                       [checkBox](const auto& box) { return box.get() == checkBox; });
}

void CheckBoxGroup::RegisterCheckBox(UICheckBox* checkBox) {
    if (!checkBox || Contains(checkBox)) return;
    lstCheckBoxs.emplace_back(checkBox);
    // A box already on when it joins counts as the last checked, so the refusal in `Set` covers it
    // at once.
    if (checkBox->isOn) lastChecked = checkBox;
}

void CheckBoxGroup::UnregisterCheckBox(UICheckBox* checkBox) {
    std::erase_if(lstCheckBoxs, [checkBox](const auto& box) { return box.get() == checkBox; });
}

void CheckBoxGroup::ValidateCheckBoxIsInGroup(UICheckBox* checkBox) const {
    if (!checkBox || !Contains(checkBox))
        throw Base::ArgumentException("CheckBox " + (checkBox ? checkBox->name() : std::string("null")) +
                                      " 不在Group" + name() + "中");
}

void CheckBoxGroup::NotifyCheckBoxOn(UICheckBox* checkBox) {
    ValidateCheckBoxIsInGroup(checkBox);
    // Must come before the loop: with A on and B switched on, A's `Set(false)` would be refused
    // while `lastChecked` still named A.
    lastChecked = checkBox;
    // A box's listeners may change the list; walk the boxes as they were.
    const auto boxes = lstCheckBoxs;
    for (const auto& box : boxes)
        if (UICheckBox* other = box.get(); other && other != checkBox) other->Set(false);
}

} // namespace KX
