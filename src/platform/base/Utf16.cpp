/*
 * Measures and cuts UTF-8 text in UTF-16 units and converts between the two encodings. Text is
 * decoded a character at a time, each counting as two units from 0x10000 up and as one below. The
 * cutting functions return views into the caller's text, which must outlive them.
 */
#include "platform/base/Utf16.h"

#include "platform/base/Utf8.h"

namespace Base {

namespace {

std::size_t UnitsOf(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

// Byte offset after walking at most `units` whole characters from `from`.
std::size_t Advance(std::string_view s, std::size_t from, std::size_t units) {
    std::size_t i = from;
    while (i < s.size()) {
        const Utf8Char d = DecodeUtf8(s, i);
        const std::size_t u = UnitsOf(d.codePoint);
        // A pair is never split: with one unit left the walk stops before it, so a result may be
        // shorter than asked.
        if (u > units) break;
        units -= u;
        i += d.length;
    }
    return i;
}

} // namespace

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char d = DecodeUtf8(utf8, i);
        units += UnitsOf(d.codePoint);
        i += d.length;
    }
    return units;
}

std::string_view Utf16Prefix(std::string_view utf8, std::size_t units) {
    return utf8.substr(0, Advance(utf8, 0, units));
}

std::string_view Utf16Substring(std::string_view utf8, std::size_t start, std::size_t length) {
    // A start inside a pair falls back to its character: for "a" followed by an emoji, start 2
    // gives byte 1.
    const std::size_t begin = Advance(utf8, 0, start);
    const std::size_t end = Advance(utf8, begin, length);
    return utf8.substr(begin, end - begin);
}

std::u16string ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char d = DecodeUtf8(utf8, i);
        if (d.codePoint >= 0x10000) {
            // For 0x1F600, v is 0xF600 and the units are 0xD83D and 0xDE00.
            const char32_t v = d.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.codePoint));
        }
        i += d.length;
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = kReplacementCharacter;
        }
        out += CodePointToUtf8(cp);
    }
    return out;
}

} // namespace Base
