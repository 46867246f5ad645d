/*
 * Finds a control by hashing its name, then probing linearly from the slot the low bits pick until
 * the name or an empty slot turns up. The table must therefore keep empty slots, so storing and
 * reserving enlarge it first. Slots hold positions, not pointers, and stay valid when the entry
 * array reallocates.
 */
#include "framework/ui/ControlIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace KX {

namespace {
constexpr std::size_t kMinimumSlots = 16;
constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15ULL;

std::uint64_t Step(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * kMultiplier;
    return h ^ (h >> 29);
}
} // namespace

std::uint64_t ControlIndex::Hash(std::string_view name) {
    // Object names are short: eight bytes at a time, then a final mix so the low bits pick the slot.
    std::uint64_t h = name.size();
    std::size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + at, 8);
        h = Step(h, word);
    }
    if (at < name.size()) {
        // At most seven bytes remain, so no shift loses one; the length seeded in `h` separates
        // names differing only by leading zero bytes here.
        std::uint64_t word = 0;
        for (std::size_t i = at; i < name.size(); ++i)
            word = word << 8 | static_cast<unsigned char>(name[i]);
        h = Step(h, word);
    }
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 32);
}

inline std::size_t ControlIndex::SlotOf(std::uint64_t hash, std::string_view name) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t held = slots[slot];
        if (held == 0) return slot;
        const Entry& entry = entries[held - 1];
        if (entry.hash == hash && entry.name == name) return slot;
    }
}

void ControlIndex::Rebuild(std::size_t slotCount) {
    slots.assign(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::size_t slot = entries[i].hash & mask;
        // Stored names are distinct, so the first empty slot will do without comparing.
        while (slots[slot] != 0)
            slot = (slot + 1) & mask;
        slots[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

void ControlIndex::Reserve(std::size_t count) {
    entries.reserve(count);
    // For 20 entries, 40 slots are needed, rounded up to 64.
    if (count * 2 > slots.size()) Rebuild(std::bit_ceil(std::max(count * 2, kMinimumSlots)));
}

void ControlIndex::Assign(std::string_view name, Engine::Ref<UIControl>&& control) {
    // Must precede the probe, since a rebuild makes a found slot stale. With 16 slots, the ninth
    // entry gives 18 > 16 and doubles them.
    if ((entries.size() + 1) * 2 > slots.size()) Rebuild(std::max(slots.size() * 2, kMinimumSlots));
    const std::uint64_t hash = Hash(name);
    const std::size_t slot = SlotOf(hash, name);
    if (slots[slot] != 0) {
        entries[slots[slot] - 1].control = std::move(control);
        return;
    }
    entries.emplace_back(hash, name, std::move(control));
    slots[slot] = static_cast<std::uint32_t>(entries.size());
}

const Engine::Ref<UIControl>* ControlIndex::Find(std::string_view name) const {
    // Without slots the mask would wrap to all ones and the probe would read outside the table.
    if (slots.empty()) return nullptr;
    const std::uint32_t held = slots[SlotOf(Hash(name), name)];
    return held == 0 ? nullptr : &entries[held - 1].control;
}

} // namespace KX
