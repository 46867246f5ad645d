#pragma once
// Keeps at most one of its boxes on: switching one on switches the others off.
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Object.h"

namespace KX {

class UICheckBox;

class KX_API CheckBoxGroup : public Engine::Behaviour {
public:
    // 允许关闭自己: whether the box switched on last may switch itself off again.
    bool alowSwitchOff = false;

    void RegisterCheckBox(UICheckBox* checkBox);
    void UnregisterCheckBox(UICheckBox* checkBox);
    // Raises an argument error naming the box and the group when the box is not registered.
    void ValidateCheckBoxIsInGroup(UICheckBox* checkBox) const;
    void NotifyCheckBoxOn(UICheckBox* checkBox);
    UICheckBox* GetActiveCheckBox() const { return lastChecked.get(); }

private:
    friend class UICheckBox;

    void SaveChecked(UICheckBox* checkBox);
    bool Contains(const UICheckBox* checkBox) const;

    std::vector<Engine::Ref<UICheckBox>> lstCheckBoxs;
    Engine::Ref<UICheckBox> lastChecked;
};

} // namespace KX
