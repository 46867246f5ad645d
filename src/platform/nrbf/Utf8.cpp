#include "platform/nrbf/Utf8.h"

#include <cstring>

namespace Nrbf::Utf8 {

namespace {
constexpr char32_t Replacement = 0xFFFD;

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
} // namespace

Decoded DecodeOne(const std::uint8_t* p, const std::uint8_t* end) {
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
        return {Replacement, 1, false, false};
    }
    std::size_t taken = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (p + taken >= end) return {Replacement, taken, false, true};
        const std::uint8_t b = p[taken];
        if (i == 0 ? !InRange(b, low, high) : !InRange(b, 0x80, 0xBF))
            return {Replacement, taken, false, false};
        cp = (cp << 6) | (b & 0x3F);
        ++taken;
    }
    return {cp, taken, true, false};
}

bool IsValid(std::string_view text) {
    auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            // ASCII, eight bytes at a time where it can.
            for (std::uint64_t word;
                 end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0);)
                p += 8;
            while (p < end && *p < 0x80)
                ++p;
            continue;
        }
        // Runs of three-byte characters: CJK text.
        while (end - p >= 4 && ThreeByteAt(p))
            p += 3;
        if (p == end || *p < 0x80) continue;
        const Decoded d = DecodeOne(p, end);
        if (!d.valid) return false;
        p += d.length;
    }
    return true;
}

std::string Repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    auto* end = p + text.size();
    while (p < end) {
        const Decoded d = DecodeOne(p, end);
        if (!d.valid)
            out += "\xEF\xBF\xBD";
        else
            out.append(reinterpret_cast<const char*>(p), d.length);
        p += d.length;
    }
    return out;
}

} // namespace Nrbf::Utf8
