/*
 * Holds a colour as four floats and does its arithmetic per component, with alpha treated like the
 * rest. Implicit conversions to and from Vector4 let it stand in for a 4D vector, and equality
 * goes through them. Results may leave [0, 1], and only the interpolation factor of Lerp is ever
 * clamped.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/ValueText.h"
#include "platform/engine/math/Vector4.h"

#include <string>

namespace Engine {

// A colour with float components, normally in [0, 1]; nothing clamps them.
struct KX_API Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    // A default colour is fully transparent black, whereas the constructor taking r, g and b makes
    // an opaque one.
    float a = 0.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color(Vector4 v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
    constexpr operator Vector4() const { return {r, g, b, a}; }

    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
    static constexpr Color cyan() { return {0, 1, 1, 1}; }
    static constexpr Color magenta() { return {1, 0, 1, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static constexpr Color grey() { return gray(); }
    static constexpr Color clear() { return {0, 0, 0, 0}; }

    // A weighted brightness that ignores alpha. The weights add up to 1, so a grey keeps its own
    // level: (0.5, 0.5, 0.5) gives about 0.5.
    constexpr float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    // Alpha is left out, so a result above 1 means that a colour channel itself exceeds the normal
    // range.
    constexpr float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

    static constexpr Color Lerp(Color x, Color y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }
    // A factor outside [0, 1] extrapolates: from 0.2 to 0.6 with t = 1.5 gives 0.8.
    static constexpr Color LerpUnclamped(Color x, Color y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
    }

    // Alpha is summed too, so two opaque colours give an alpha of 2.
    friend constexpr Color operator+(Color x, Color y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    // Subtracting one opaque colour from another leaves alpha 0.
    friend constexpr Color operator-(Color x, Color y) {
        return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
    }
    friend constexpr Color operator*(Color x, Color y) {
        return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
    }
    // Scales alpha as well: halving an opaque colour also makes it half transparent. Restore `a`
    // afterwards if only the brightness should change.
    friend constexpr Color operator*(Color x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
    friend constexpr Color operator*(float d, Color x) { return x * d; }
    // A zero divisor is not checked and gives infinities or NaN.
    friend constexpr Color operator/(Color x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
    // Compared as 4D vectors, within their tolerance.
    friend constexpr bool operator==(Color x, Color y) { return Vector4(x) == Vector4(y); }

    // Three decimals are printed, so slightly different colours can have the same text.
    std::string ToString() const { return fmt::format("RGBA({:.3f}, {:.3f}, {:.3f}, {:.3f})", r, g, b, a); }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Color)
