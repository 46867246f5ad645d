#pragma once
// UTF-8 as the payloads carry it: text the .NET encoder wrote, read back the way its decoder reads it
// (an ill-formed sequence becomes U+FFFD, one per maximal ill-formed part).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Nrbf::Utf8 {

struct Decoded {
    char32_t codePoint; // U+FFFD for an ill-formed sequence
    std::size_t length; // bytes taken, at least 1
    bool valid;
    bool cut; // an ill-formed sequence that runs into the end of the input
};

// One character from the start of [p, end), which must not be empty.
Decoded DecodeOne(const std::uint8_t* p, const std::uint8_t* end);

bool IsValid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string Repaired(std::string_view text);

} // namespace Nrbf::Utf8
