#pragma once
// Component types by name, so scene files and tools can add components they only know by name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

class Component;

class KX_API ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    // Also remembers the name of the class, so a component of it can be cloned (`TypeNameOf`).
    template <class T> static void Register(std::string typeName) {
        RegisterClass(typeid(T), typeName);
        Register(std::move(typeName), [] { return std::make_unique<T>(); });
    }
    static void Register(std::string typeName, Factory factory);
    // The registered name of the component's run-time class, or null.
    static const std::string* TypeNameOf(const Component& component);
    static std::unique_ptr<Component> Create(std::string_view typeName);
    static bool Has(std::string_view typeName);
    static std::vector<std::string> Names();

private:
    static void RegisterClass(std::type_index type, const std::string& typeName);
};

} // namespace Engine
