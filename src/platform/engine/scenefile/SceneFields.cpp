#include "platform/engine/scenefile/SceneFields.h"

#include <map>
#include <vector>

namespace Engine {

namespace {
struct TypeFields {
    std::string base;
    std::map<std::string, SceneFields::Setter, std::less<>> setters;
    std::vector<SceneFields::Copier> copiers;
};
std::map<std::string, TypeFields, std::less<>>& Types() {
    static std::map<std::string, TypeFields, std::less<>> types;
    return types;
}
// Bounded, so a base named by mistake in a loop cannot hang a walk up the bases.
constexpr int kMaxBaseDepth = 32;
} // namespace

void SceneFields::Register(std::string typeName, std::string fieldName, Setter setter) {
    Types()[std::move(typeName)].setters[std::move(fieldName)] = std::move(setter);
}

void SceneFields::RegisterCopy(std::string typeName, Copier copier) {
    Types()[std::move(typeName)].copiers.push_back(std::move(copier));
}

void SceneFields::SetBase(std::string typeName, std::string baseTypeName) {
    Types()[std::move(typeName)].base = std::move(baseTypeName);
}

const SceneFields::Setter* SceneFields::Find(std::string_view typeName, std::string_view fieldName) {
    for (int depth = 0; depth < kMaxBaseDepth; ++depth) {
        const auto type = Types().find(typeName);
        if (type == Types().end()) return nullptr;
        if (const auto it = type->second.setters.find(fieldName); it != type->second.setters.end())
            return &it->second;
        if (type->second.base.empty()) return nullptr;
        typeName = type->second.base;
    }
    return nullptr;
}

void SceneFields::CopyFields(std::string_view typeName, const Component& from, Component& to,
                             const CloneMap& map) {
    std::vector<const TypeFields*> chain;
    for (int depth = 0; depth < kMaxBaseDepth; ++depth) {
        const auto type = Types().find(typeName);
        if (type == Types().end()) break;
        chain.push_back(&type->second);
        if (type->second.base.empty()) break;
        typeName = type->second.base;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& copy : (*it)->copiers)
            copy(from, to, map);
}

} // namespace Engine
