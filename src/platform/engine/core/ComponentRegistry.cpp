/*
 * Holds two tables: type name to factory, and run-time class to type name. The templated Register
 * fills both, while the overload taking a factory fills only the first and so gives TypeNameOf
 * nothing to find.
 */
#include "platform/engine/core/ComponentRegistry.h"

#include <map>
#include <mutex>
#include <typeinfo>

#include "platform/engine/core/Component.h"

namespace Engine {

namespace {
// Built on first call, so a registration made during static initialisation finds the map ready.
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
    static std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
    return factories;
}
std::map<std::type_index, std::string>& ClassNames() {
    static std::map<std::type_index, std::string> names;
    return names;
}
} // namespace

void ComponentRegistry::RegisterClass(std::type_index type, const std::string& typeName) {
    // A class registered under two names reports the later one here, though both names still
    // create it.
    ClassNames()[type] = typeName;
}

const std::string* ComponentRegistry::TypeNameOf(const Component& component) {
    // typeid gives the most derived class, so an unregistered subclass yields null, not its base's
    // name.
    const auto it = ClassNames().find(std::type_index(typeid(component)));
    return it == ClassNames().end() ? nullptr : &it->second;
}

void ComponentRegistry::Register(std::string typeName, Factory factory) {
    Factories()[std::move(typeName)] = std::move(factory);
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
    const auto it = Factories().find(typeName);
    return it == Factories().end() ? nullptr : it->second();
}

bool ComponentRegistry::Has(std::string_view typeName) {
    return Factories().find(typeName) != Factories().end();
}

std::vector<std::string> ComponentRegistry::Names() {
    std::vector<std::string> names;
    for (const auto& [name, factory] : Factories())
        names.push_back(name);
    return names;
}

} // namespace Engine
