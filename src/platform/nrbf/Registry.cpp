#include "platform/nrbf/Registry.h"

#include <mutex>

namespace Nrbf {

Registry& Registry::Shared() {
    static Registry registry;
    return registry;
}

void Registry::RegisterClass(std::string className, std::vector<PrimitiveMember> primitives) {
    Entry entry;
    entry.className = std::move(className);
    entry.primitives = std::move(primitives);
    Add(std::move(entry));
}

// A later registration of a name replaces the earlier one; lookups in flight keep the entry they found.
void Registry::Add(Entry entry) {
    auto shared = std::make_shared<const Entry>(std::move(entry));
    std::unique_lock lock(mutex_);
    if (shared->type) byType_[*shared->type] = shared;
    byName_[shared->className] = std::move(shared);
}

bool Registry::Knows(std::string_view className) const {
    std::shared_lock lock(mutex_);
    return byName_.find(className) != byName_.end();
}

std::shared_ptr<const Registry::Entry> Registry::Find(std::string_view className) const {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(className);
    return it == byName_.end() ? nullptr : it->second;
}

std::shared_ptr<const Registry::Entry> Registry::Find(std::type_index type) const {
    std::shared_lock lock(mutex_);
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

bool Registry::MemberTypes(std::string_view className, std::span<const std::string_view> members,
                           std::span<TypeInfo> out) const {
    auto entry = Find(className);
    if (!entry) return false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        out[i] = TypeInfo{};
        for (const auto& p : entry->primitives)
            if (p.name == members[i]) out[i] = TypeInfo{BinaryType::Primitive, p.type, {}, {}};
    }
    return true;
}

} // namespace Nrbf
