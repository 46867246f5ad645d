/*
 * Keeps class entries in a deque and indexes them by name and by C++ type; lookups share the lock
 * that a registration holds alone.
 */
#include "platform/nrbf/Registry.h"

#include <mutex>

namespace Nrbf {

Registry& Registry::Shared() {
    static Registry registry;
    return registry;
}

std::uint64_t Registry::NextSerial() {
    // Relaxed order is enough, since only the uniqueness of the number matters.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void Registry::RegisterClass(std::string className, std::vector<PrimitiveMember> primitives) {
    Entry entry;
    entry.className = std::move(className);
    entry.primitives = std::move(primitives);
    Add(std::move(entry));
}

void Registry::Add(Entry entry) {
    std::unique_lock lock(mutex_);
    const Entry& added = entries_.emplace_back(std::move(entry));
    if (added.type) byType_[*added.type] = &added;
    // On a repeated name the map keeps its old key, a view into the replaced entry, so that entry
    // must stay in the deque.
    byName_[added.className] = &added;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

const Registry::Entry* Registry::Find(std::string_view className) const {
    std::shared_lock lock(mutex_);
    auto it = byName_.find(className);
    return it == byName_.end() ? nullptr : it->second;
}

const Registry::Entry* Registry::Find(std::type_index type) const {
    std::shared_lock lock(mutex_);
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

void RegisteredClass::MemberTypes(std::span<const std::string_view> members, std::span<TypeInfo> out) const {
    for (std::size_t i = 0; i < members.size(); ++i) {
        out[i] = TypeInfo{};
        // A member not listed stays Object; if a name is listed twice, the last one wins.
        for (const auto& p : primitives)
            if (p.name == members[i]) out[i] = TypeInfo{BinaryType::Primitive, p.type, {}, {}};
    }
}

} // namespace Nrbf
