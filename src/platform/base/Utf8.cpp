#include "platform/base/Utf8.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Base {

namespace {

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) {
    return b >= low && b <= high;
}

// A well-formed three-byte character at p, which has four readable bytes: lead 1110xxxx and two
// continuation bytes, but not an overlong form (E0 with a second byte below A0) nor a surrogate (ED with
// a second byte from A0).
bool ThreeByteAt(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    if ((w & 0x00C0C0F0u) != 0x008080E0u) return false;
    const std::uint32_t t = w & 0x200Fu;
    return t != 0x0000u && t != 0x200Du;
}

#if defined(__SSE2__)
// Past the ASCII at p, sixteen bytes at a time, up to the first byte that is not or the last sixteen.
const std::uint8_t* AfterAscii16(const std::uint8_t* p, const std::uint8_t* end) {
    for (; end - p >= 16; p += 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (high != 0) return p + std::countr_zero(static_cast<unsigned>(high));
    }
    return p;
}

// Four well-formed three-byte characters at p, which has sixteen readable bytes, as ThreeByteAt checks
// each; a lead E0 or ED, whose second byte has a narrower range, is left to ThreeByteAt.
bool FourThreeByteAt(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i shape = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0, 0, 0, 0);
    const __m128i want = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0, 0,
                                       0, 0);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, shape), want)) != 0xFFFF) return false;
    constexpr int Leads = 0x249; // bytes 0, 3, 6 and 9
    const int narrow = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0)))) |
                       _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED))));
    return (narrow & Leads) == 0;
}
#else
const std::uint8_t* AfterAscii16(const std::uint8_t* p, const std::uint8_t*) {
    return p;
}

bool FourThreeByteAt(const std::uint8_t*) {
    return false;
}
#endif

} // namespace

Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + at;
    const auto* end = reinterpret_cast<const std::uint8_t*>(text.data()) + text.size();
    const std::uint8_t lead = p[0];
    if (lead < 0x80) return {lead, 1, true, false};
    std::size_t need;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    char32_t cp;
    if (InRange(lead, 0xC2, 0xDF)) {
        need = 1;
        cp = lead & 0x1F;
    } else if (InRange(lead, 0xE0, 0xEF)) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (InRange(lead, 0xF0, 0xF4)) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false, false};
    }
    std::size_t taken = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (p + taken >= end) return {kReplacementCharacter, taken, false, true};
        const std::uint8_t b = p[taken];
        if (i == 0 ? !InRange(b, low, high) : !InRange(b, 0x80, 0xBF))
            return {kReplacementCharacter, taken, false, false};
        cp = (cp << 6) | (b & 0x3F);
        ++taken;
    }
    return {cp, taken, true, false};
}

bool IsValidUtf8(std::string_view utf8) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto* p = begin;
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            p = AfterAscii16(p, end);
            // ASCII, eight bytes at a time where it can; a word's first byte that is not ASCII ends the run
            // there, without a byte-by-byte walk to it.
            for (;;) {
                if (end - p < 8) {
                    while (p < end && *p < 0x80)
                        ++p;
                    break;
                }
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                const std::uint64_t high = word & 0x8080808080808080ull;
                if (high != 0) {
                    p += (std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                     : std::countl_zero(high)) /
                         8;
                    break;
                }
                p += 8;
            }
            continue;
        }
        // Runs of three-byte characters: CJK text, four at a time where it can.
        while (end - p >= 16 && FourThreeByteAt(p))
            p += 12;
        while (end - p >= 4 && ThreeByteAt(p))
            p += 3;
        if (p == end || *p < 0x80) continue;
        const Utf8Char c = DecodeUtf8(utf8, static_cast<std::size_t>(p - begin));
        if (!c.valid) return false;
        p += c.length;
    }
    return true;
}

std::string RepairedUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char c = DecodeUtf8(utf8, i);
        if (c.valid)
            out.append(utf8.substr(i, c.length));
        else
            out += "\xEF\xBF\xBD";
        i += c.length;
    }
    return out;
}

std::size_t Utf8Length(std::string_view utf8) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < utf8.size(); i += DecodeUtf8(utf8, i).length)
        ++characters;
    return characters;
}

std::string CodePointToUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

} // namespace Base
