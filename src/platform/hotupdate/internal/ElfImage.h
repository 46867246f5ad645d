#pragma once
// Checks that bytes are a complete shared library for this machine before the dynamic loader sees them:
// the loader maps the file's segments as they are, and touching a segment past the end of a truncated
// file would fault instead of failing.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace HotUpdate::detail {

// Empty when the bytes are a loadable shared object for this process; otherwise what is wrong.
std::string CheckSharedObject(std::span<const uint8_t> bytes);

// The description of the first note of a checked shared object with this owner and type; absent when
// it has none.
std::optional<std::vector<uint8_t>> FindNote(std::span<const uint8_t> bytes, std::string_view owner,
                                             uint32_t type);

// The GNU build id of a checked shared object, empty when it has none.
std::vector<uint8_t> BuildId(std::span<const uint8_t> bytes);

} // namespace HotUpdate::detail
