#pragma once
// The fields a scene file may set on each component type, by type name and field name. A type may
// name a base type whose fields it shares. Fields are data members or setters, public or not: a class
// with private fields builds its table in a static member function.
// The same tables say what a clone copies (`ComponentFields`): every data member, and every property
// registered with its getter.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/base/Export.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentFields.h"
#include "platform/engine/scenefile/SceneValue.h"

namespace Engine {

class KX_API SceneFields {
public:
    using Setter =
        std::function<void(Component& component, const nlohmann::json& value, const SceneReader& reader)>;

    static void Register(std::string typeName, std::string fieldName, Setter setter);
    static void SetBase(std::string typeName, std::string baseTypeName);
    // The setter for the field of the type or of its bases, or null.
    static const Setter* Find(std::string_view typeName, std::string_view fieldName);
};

template <class T> class SceneFieldTable {
public:
    explicit SceneFieldTable(std::string typeName) : typeName_(std::move(typeName)) {}

    SceneFieldTable& Base(std::string baseTypeName) {
        SceneFields::SetBase(typeName_, std::move(baseTypeName));
        return *this;
    }

    template <class C, class V> SceneFieldTable& Field(std::string name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        SceneFields::Register(
            typeName_, std::move(name),
            [member](Component& component, const nlohmann::json& value, const SceneReader& reader) {
                static_cast<T&>(component).*member = SceneValue<V>::Read(value, reader);
            });
        ComponentFields::AddCopy(
            typeName_, [member](const Component& from, Component& to, const CloneMap& map) {
                static_cast<T&>(to).*member = CloneValue<V>::Copy(static_cast<const T&>(from).*member, map);
            });
        return *this;
    }

    // A field read through `getter` (for clones) and written through `setter`.
    template <class Getter, class C, class R, class V>
    SceneFieldTable& Property(std::string name, Getter getter, R (C::*setter)(V)) {
        static_assert(std::is_base_of_v<C, T>);
        using Stored = StoredType<V>;
        SceneFields::Register(
            typeName_, std::move(name),
            [setter](Component& component, const nlohmann::json& value, const SceneReader& reader) {
                (static_cast<T&>(component).*setter)(SceneValue<Stored>::Read(value, reader));
            });
        ComponentFields::AddCopy(typeName_,
                                 [getter, setter](const Component& from, Component& to, const CloneMap& map) {
                                     const Stored value(std::invoke(getter, static_cast<const T&>(from)));
                                     (static_cast<T&>(to).*setter)(CloneValue<Stored>::Copy(value, map));
                                 });
        return *this;
    }

private:
    template <class V>
    using StoredType = std::conditional_t<std::is_same_v<std::remove_cvref_t<V>, std::string_view>,
                                          std::string, std::remove_cvref_t<V>>;

    std::string typeName_;
};

} // namespace Engine
