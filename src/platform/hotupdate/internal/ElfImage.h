#pragma once
// Checks that bytes are a complete shared library for this machine before the dynamic loader sees them:
// the loader maps the file's segments as they are, and touching a segment past the end of a truncated
// file would fault instead of failing.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace HotUpdate::detail {

// Empty when the bytes are a loadable shared object for this process; otherwise what is wrong.
std::string CheckSharedObject(std::span<const uint8_t> bytes);

// The GNU build id of a checked shared object, empty when it has none.
std::vector<uint8_t> BuildId(std::span<const uint8_t> bytes);

} // namespace HotUpdate::detail
