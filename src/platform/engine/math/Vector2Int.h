/*
 * An integer 2D vector passed by value, with componentwise arithmetic, exact equality and text
 * output. It turns into a Vector2 implicitly, while the way back goes through RoundToInt,
 * FloorToInt or CeilToInt, so the caller picks the rounding. Componentwise arithmetic stays in
 * int32_t, where a result outside the range is undefined behaviour.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/ValueText.h"
#include "platform/engine/math/Vector2.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace Engine {

struct KX_API Vector2Int {
    int32_t x = 0;
    int32_t y = 0;

    constexpr Vector2Int() = default;
    constexpr Vector2Int(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    // A float holds every whole number only up to 16777216 in size, so 16777217 becomes 16777216
    // here.
    constexpr operator Vector2() const { return {static_cast<float>(x), static_cast<float>(y)}; }

    static constexpr Vector2Int zero() { return {0, 0}; }
    static constexpr Vector2Int one() { return {1, 1}; }
    static constexpr Vector2Int up() { return {0, 1}; }
    static constexpr Vector2Int down() { return {0, -1}; }
    static constexpr Vector2Int left() { return {-1, 0}; }
    static constexpr Vector2Int right() { return {1, 0}; }

    // Both squares and their sum must fit in int32_t: (30000, 30000) gives 1800000000, while
    // (40000, 40000) would need 3200000000.
    constexpr int32_t sqrMagnitude() const { return x * x + y * y; }
    // Converts before multiplying, so the squares are formed in float and cannot overflow int32_t.
    float magnitude() const { return std::sqrt(static_cast<float>(x) * x + static_cast<float>(y) * y); }

    static float Distance(Vector2Int a, Vector2Int b) { return (a - b).magnitude(); }
    static constexpr Vector2Int Min(Vector2Int a, Vector2Int b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2Int Max(Vector2Int a, Vector2Int b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    static constexpr Vector2Int Scale(Vector2Int a, Vector2Int b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2Int RoundToInt(Vector2 v) { return {Mathf::RoundToInt(v.x), Mathf::RoundToInt(v.y)}; }
    static Vector2Int FloorToInt(Vector2 v) { return {Mathf::FloorToInt(v.x), Mathf::FloorToInt(v.y)}; }
    static Vector2Int CeilToInt(Vector2 v) { return {Mathf::CeilToInt(v.x), Mathf::CeilToInt(v.y)}; }

    friend constexpr Vector2Int operator+(Vector2Int a, Vector2Int b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2Int operator-(Vector2Int a, Vector2Int b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2Int operator-(Vector2Int a) { return {-a.x, -a.y}; }
    friend constexpr Vector2Int operator*(Vector2Int a, Vector2Int b) { return {a.x * b.x, a.y * b.y}; }
    friend constexpr Vector2Int operator*(Vector2Int a, int32_t d) { return {a.x * d, a.y * d}; }
    friend constexpr Vector2Int operator*(int32_t d, Vector2Int a) { return {a.x * d, a.y * d}; }
    // Integer division truncates towards zero, so (-3, 3) / 2 is (-1, 1). d must not be zero.
    friend constexpr Vector2Int operator/(Vector2Int a, int32_t d) { return {a.x / d, a.y / d}; }
    friend constexpr bool operator==(Vector2Int a, Vector2Int b) = default;

    std::string ToString() const { return fmt::format("({}, {})", x, y); }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Vector2Int)
