#pragma once
// The root of a screen: indexes every control of its subtree by the name of the object carrying it.
#include <string>
#include <type_traits>

#include "framework/ui/ControlIndex.h"
#include "framework/ui/UIBindTable.h"
#include "framework/ui/UIControl.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace KX {

class KX_API UIContainer : public Engine::Behaviour {
public:
    // Finds every control below (inactive ones and the container's own object included), in subtree
    // order, runs its `SetReference` and `Init`, and stores it by object name; a later one of the same
    // name replaces an earlier one, and a control on the container's own object wins over all.
    // Entries are never removed.
    void Init();

    // The control stored under `controlName`, or null; a missing name is logged when `needLog`.
    UIControl* GetControl(const std::string& controlName, bool needLog = true) const;
    // The same, as a `T`: null also for a control of another class, which is not logged.
    template <class T> T* GetControl(const std::string& controlName, bool needLog = true) const {
        return dynamic_cast<T*>(GetControl(controlName, needLog));
    }

    // Fills the marked fields of `uiObj` by name (see `UIBindTable`).
    template <class T> void BindControl(T& uiObj) {
        if constexpr (std::is_base_of_v<UIBindable, T>)
            static_cast<UIBindable&>(uiObj).BindUIControls(*this);
        else
            T::UIFields().Bind(uiObj, *this);
    }

private:
    ControlIndex dicControls;
};

} // namespace KX
