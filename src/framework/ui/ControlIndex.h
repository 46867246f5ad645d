#pragma once
// A container's controls by object name. Entries sit in one array in the order they were first stored
// and are found through an open-addressed table of their positions, so indexing a screen of thousands
// of controls costs one array slot each instead of a heap node. Entries are replaced, never removed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/ui/UIControl.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API ControlIndex {
public:
    // Room for `count` entries in all, so storing that many moves nothing.
    void Reserve(std::size_t count);
    // Stores `control` under `name`, replacing the control an entry of that name held.
    void Assign(std::string_view name, Engine::Ref<UIControl>&& control);
    // The control stored under `name` (null once it is destroyed), or null when there is no such entry.
    const Engine::Ref<UIControl>* Find(std::string_view name) const;

    std::size_t size() const { return entries.size(); }

private:
    struct Entry {
        Entry(std::uint64_t nameHash, std::string_view text, Engine::Ref<UIControl>&& stored)
            : hash(nameHash), name(text), control(std::move(stored)) {}

        std::uint64_t hash;
        std::string name;
        Engine::Ref<UIControl> control;
    };

    static std::uint64_t Hash(std::string_view name);
    // The slot holding the entry of `name`, or the empty slot where it belongs.
    std::size_t SlotOf(std::uint64_t hash, std::string_view name) const;
    void Rebuild(std::size_t slotCount);

    std::vector<Entry> entries;
    // Position in `entries` plus one; 0 marks an empty slot. A power of two in size, at most half full.
    std::vector<std::uint32_t> slots;
};

} // namespace KX
