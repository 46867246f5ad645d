#pragma once
// Lengths and cuts counted in UTF-16 units, computed on UTF-8 text. A character outside the basic plane
// counts two units; a cut never splits a character. An ill-formed sequence (read as U+FFFD) counts one unit.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/base/Utf8.h"

namespace Base {

KX_API std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of at most `units` UTF-16 units that ends on a character boundary.
KX_API std::string_view Utf16Prefix(std::string_view utf8, std::size_t units);

// The text starting `start` units in, at most `length` units long (cut on character boundaries).
KX_API std::string_view Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length);

KX_API std::u16string ToUtf16(std::string_view utf8);
KX_API std::string ToUtf8(std::u16string_view utf16);

} // namespace Base
