/*
 * Tracks a set of boxes and the one switched on last. A box must be registered before it may
 * notify the group, and the notification then switches the others off.
 */
#include "framework/ui/CheckBoxGroup.h"

#include "platform/engine/core/GameObject.h"

#include <algorithm>

#include "framework/ui/UICheckBox.h"
#include "platform/base/Errors.h"

namespace KX {

bool CheckBoxGroup::Contains(const UICheckBox* checkBox) const {
    return std::any_of(lstCheckBoxs.begin(), lstCheckBoxs.end(),
                       [checkBox](const auto& box) { return box.get() == checkBox; });
}

// Null and repeated boxes are ignored. A box that arrives switched on becomes the active one,
// without touching the others.
void CheckBoxGroup::RegisterCheckBox(UICheckBox* checkBox) {
    if (!checkBox || Contains(checkBox)) return;
    lstCheckBoxs.emplace_back(checkBox);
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
    // Set before the others go off, so their listeners already get the new box from
    // GetActiveCheckBox. The check above throws before anything has changed.
    lastChecked = checkBox;
    // A box's listeners may change the list; walk the boxes as they were.
    const auto boxes = lstCheckBoxs;
    for (const auto& box : boxes)
        if (UICheckBox* other = box.get(); other && other != checkBox) other->Set(false);
}

} // namespace KX
