/*
 * Keeps one process-wide table from type name to setters and an optional base. Registration fills
 * it, and Find walks from the type up through its bases until a setter matches.
 */
#include "platform/engine/scenefile/SceneFields.h"

#include <map>

#include "platform/engine/core/ComponentFields.h"

namespace Engine {

namespace {
struct TypeFields {
    std::string base;
    std::map<std::string, SceneFields::Setter, std::less<>> setters;
};
// A function-local static, so the map exists even for a caller that runs during static
// initialisation.
std::map<std::string, TypeFields, std::less<>>& Types() {
    static std::map<std::string, TypeFields, std::less<>> types;
    return types;
}
} // namespace

void SceneFields::Register(std::string typeName, std::string fieldName, Setter setter) {
    // Registering the same type and field again replaces the earlier setter.
    Types()[std::move(typeName)].setters[std::move(fieldName)] = std::move(setter);
}

void SceneFields::SetBase(std::string typeName, std::string baseTypeName) {
    // Must come first: the next line moves both strings away.
    ComponentFields::SetBase(typeName, baseTypeName);
    Types()[std::move(typeName)].base = std::move(baseTypeName);
}

const SceneFields::Setter* SceneFields::Find(std::string_view typeName, std::string_view fieldName) {
    // Bounded, so a base named by mistake in a loop cannot hang the reader.
    for (int depth = 0; depth < 32; ++depth) {
        const auto type = Types().find(typeName);
        if (type == Types().end()) return nullptr;
        if (const auto it = type->second.setters.find(fieldName); it != type->second.setters.end())
            return &it->second;
        if (type->second.base.empty()) return nullptr;
        typeName = type->second.base;
    }
    return nullptr;
}

} // namespace Engine
