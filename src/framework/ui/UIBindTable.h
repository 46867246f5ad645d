#pragma once
// The marked fields of a class, for `UIContainer::BindControl`: each entry is a field (public or not)
// holding a control handle and the `UINameAttribute` naming the control. A class builds its table in a
// static member function, so private fields can be listed:
//
//     class LoginScreen {
//         Engine::Ref<KX::UIButton> btnOk;
//     public:
//         static const KX::UIBindTable<LoginScreen>& UIFields() {
//             static const auto table = KX::UIBindTable<LoginScreen>().Field(UINameAttribute("BtnOk"),
//             &LoginScreen::btnOk); return table;
//         }
//     };
//
// A class whose subclasses are bound through a base reference derives from `UIBindable`, so binding
// reaches the table of the run-time class; that table may `Include` its base class's table.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/ui/UINameAttribute.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"

namespace KX {

class UIContainer;
class UIControl;

class KX_API UIBindable {
public:
    virtual ~UIBindable() = default;
    virtual void BindUIControls(UIContainer& container) = 0;
};

namespace detail {
// Stores the control found under `name` into `field`: none when missing (logged by the lookup) or
// when the control is not of the field's class (logged here).
KX_API void BindField(UIContainer& container, const std::string& name,
                      const std::function<bool(UIControl*)>& assign);
} // namespace detail

template <class Owner> class UIBindTable {
public:
    template <class Control, class Class>
    UIBindTable& Field(UINameAttribute mark, Engine::Ref<Control> Class::*member) {
        static_assert(std::is_base_of_v<Class, Owner>);
        entries_.push_back([name = std::move(mark.name), member](Owner& owner, UIContainer& container) {
            detail::BindField(container, name, [&owner, member](UIControl* control) {
                Control* typed = dynamic_cast<Control*>(control);
                owner.*member = typed;
                return control == nullptr || typed != nullptr;
            });
        });
        return *this;
    }

    template <class Base> UIBindTable& Include(const UIBindTable<Base>& base) {
        static_assert(std::is_base_of_v<Base, Owner>);
        for (const auto& entry : base.entries_)
            entries_.push_back([entry](Owner& owner, UIContainer& container) { entry(owner, container); });
        return *this;
    }

    void Bind(Owner& owner, UIContainer& container) const {
        for (const auto& entry : entries_)
            entry(owner, container);
    }

private:
    template <class> friend class UIBindTable;
    std::vector<std::function<void(Owner&, UIContainer&)>> entries_;
};

} // namespace KX
