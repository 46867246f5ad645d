#pragma once
// UTF-8 as the payloads carry it: text the .NET encoder wrote, read back the way its decoder reads it
// (an ill-formed sequence becomes U+FFFD, one per maximal ill-formed part).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace Nrbf::Utf8 {

struct KX_API Decoded {
    char32_t codePoint; // U+FFFD for an ill-formed sequence
    std::size_t length; // bytes taken, at least 1
    bool valid;
    bool cut; // an ill-formed sequence that runs into the end of the input
};

// One character from the start of [p, end), which must not be empty.
KX_API Decoded DecodeOne(const std::uint8_t* p, const std::uint8_t* end);

KX_API bool IsValid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
KX_API std::string Repaired(std::string_view text);

} // namespace Nrbf::Utf8
