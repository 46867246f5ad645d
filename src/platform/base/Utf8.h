#pragma once
// The system's one reader of UTF-8. Well-formed is what Unicode says: no overlong form (C0 80 is not
// U+0000), no surrogate, nothing past U+10FFFF, no sequence cut short. Wherever text is shown or sent,
// an ill-formed sequence reads as U+FFFD, one per maximal ill-formed part (the way the .NET and ICU
// decoders read it), so the text after it is never lost.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace Base {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

struct KX_API Utf8Char {
    char32_t codePoint; // kReplacementCharacter for an ill-formed sequence
    std::size_t length; // bytes taken, at least 1
    bool valid;
    bool cut; // an ill-formed sequence that runs into the end of the text
};

// The character starting at byte `at`, which must be inside `text`.
KX_API Utf8Char DecodeUtf8(std::string_view text, std::size_t at);

// The character at `at`, moving `at` past it.
inline char32_t ReadUtf8(std::string_view text, std::size_t& at) {
    const Utf8Char c = DecodeUtf8(text, at);
    at += c.length;
    return c.codePoint;
}

// No overlong form, surrogate, truncated sequence or code point past U+10FFFF.
KX_API bool IsValidUtf8(std::string_view utf8);

// The text with every ill-formed sequence replaced by U+FFFD.
KX_API std::string RepairedUtf8(std::string_view utf8);

// Characters (code points); an ill-formed sequence counts one.
KX_API std::size_t Utf8Length(std::string_view utf8);

KX_API std::string CodePointToUtf8(char32_t codePoint);

} // namespace Base
