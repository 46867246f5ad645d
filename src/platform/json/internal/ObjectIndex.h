#pragma once
// How a large object finds a member by name: open addressing over its member list, flat slots of
// (hash, place), so a lookup touches one cache line. The index sits just before the first member.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace Json {

// Below this many members a plain search is cheaper than keeping an index.
inline constexpr std::size_t IndexFrom = 16;

struct IndexSlot {
    std::uint32_t hash = 0;
    std::uint32_t place = 0; // place + 1; 0 is empty
};

struct ObjectIndex {
    IndexSlot* slots;
    std::size_t mask; // slots - 1, a power of two less one
};

inline std::uint32_t NameHash(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

} // namespace Json
