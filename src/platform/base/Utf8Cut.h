#pragma once
// Byte-bounded cuts of UTF-8 text that never split a character, for messages that quote outside input.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace Base {

// The longest prefix of at most `maxBytes` bytes that does not end inside a character.
KX_API std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

// `text` itself when it fits in `maxBytes`; otherwise its prefix followed by " … (N bytes cut)".
KX_API std::string CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace Base
