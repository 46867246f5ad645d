/*
 * Keeps field copiers and a base name for each type name, and replays them for a clone. Copy walks
 * from the type up through its bases, then runs the copiers from the topmost base down, so a
 * derived type's copier has the last word.
 */
#include "platform/engine/core/ComponentFields.h"

#include <map>
#include <vector>

namespace Engine {

namespace {
struct TypeCopies {
    std::string base;
    std::vector<ComponentFields::Copier> copiers;
};
std::map<std::string, TypeCopies, std::less<>>& Types() {
    static std::map<std::string, TypeCopies, std::less<>> types;
    return types;
}
// Bounded, so a base named by mistake in a loop cannot hang the walk up the bases.
constexpr int kMaxBaseDepth = 32;
} // namespace

void ComponentFields::AddCopy(std::string typeName, Copier copier) {
    Types()[std::move(typeName)].copiers.push_back(std::move(copier));
}

void ComponentFields::SetBase(std::string typeName, std::string baseTypeName) {
    Types()[std::move(typeName)].base = std::move(baseTypeName);
}

void ComponentFields::Copy(std::string_view typeName, const Component& from, Component& to,
                           const CloneMap& map) {
    std::vector<const TypeCopies*> chain;
    for (int depth = 0; depth < kMaxBaseDepth; ++depth) {
        const auto type = Types().find(typeName);
        // A name without an entry ends the walk, but the types gathered so far are still copied.
        if (type == Types().end()) break;
        chain.push_back(&type->second);
        if (type->second.base.empty()) break;
        typeName = type->second.base;
    }
    // If C names base B and B names base A, the chain is C, B, A and this loop runs A, B, C.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& copy : (*it)->copiers)
            copy(from, to, map);
}

} // namespace Engine
