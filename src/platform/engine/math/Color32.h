/*
 * Packs a colour into four bytes and converts implicitly to and from the float Color. Conversion
 * from Color clamps and rounds, while interpolation works directly on the bytes and truncates, so
 * the two routes can differ by one step.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/ValueText.h"

#include <cstdint>
#include <string>

namespace Engine {

// A colour with one byte per component.
struct KX_API Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Components are clamped to [0, 1] and rounded to the nearest step.
    Color32(Color c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
    constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

    static Color32 Lerp(Color32 x, Color32 y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
    static Color32 LerpUnclamped(Color32 x, Color32 y, float t) {
        const auto mix = [t](uint8_t from, uint8_t to) {
            // The clamp keeps an extrapolated value inside a byte before the cast: 200 to 250 with
            // t = 2 gives 300, stored as 255. The cast drops the fraction, so 0 to 255 at 0.5
            // gives 127.
            return static_cast<uint8_t>(Mathf::Clamp(from + (to - from) * t, 0.0f, 255.0f));
        };
        return {mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
    }

    friend constexpr bool operator==(Color32 x, Color32 y) = default;

    std::string ToString() const { return fmt::format("RGBA({}, {}, {}, {})", r, g, b, a); }

private:
    // Clamping must precede the cast, as converting an out-of-range float to a byte is undefined.
    // A component of 0.5 gives 127.5, which rounds to the even 128.
    static uint8_t ToByte(float component) {
        return static_cast<uint8_t>(Mathf::Round(Mathf::Clamp01(component) * 255.0f));
    }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Color32)
