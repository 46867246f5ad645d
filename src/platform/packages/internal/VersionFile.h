#pragma once
// The text of a version file (from the server, the built-in folder or the cache): its bytes without
// leading and trailing spaces and line breaks. Whether it is a usable version is IsSafeName's call.
#include <cstdint>
#include <span>
#include <string>

namespace PackSys {

std::string VersionFileText(std::span<const uint8_t> bytes);

} // namespace PackSys
