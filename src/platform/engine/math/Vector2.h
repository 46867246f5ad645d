/*
 * Provides a two-float vector with the arithmetic, interpolation and angle helpers that go with
 * it. It is passed by value and most operations return a new vector; Set, the in-place Scale,
 * Normalize, the mutable index and the compound assignments alter the object itself. Lengths are
 * compared in squared form where possible, and the root is taken only when a direction is needed.
 * Equality and normalization share one small tolerance, so tiny vectors behave as zero.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/ValueText.h"

#include <cmath>
#include <string>

namespace Engine {

struct KX_API Vector2 {
    // Below this length a vector counts as zero; == compares within it.
    static constexpr float kEpsilon = 1e-5f;
    // Lower bound for the product of two lengths in Angle, not for a single length.
    static constexpr float kEpsilonNormalSqrt = 1e-15f;

    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
    static constexpr Vector2 one() { return {1.0f, 1.0f}; }
    static constexpr Vector2 up() { return {0.0f, 1.0f}; }
    static constexpr Vector2 down() { return {0.0f, -1.0f}; }
    static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
    static constexpr Vector2 right() { return {1.0f, 0.0f}; }
    static constexpr Vector2 positiveInfinity() { return {Mathf::Infinity, Mathf::Infinity}; }
    static constexpr Vector2 negativeInfinity() { return {Mathf::NegativeInfinity, Mathf::NegativeInfinity}; }

    // Index 0 is x and every other value is y; there is no range check.
    constexpr float& operator[](int index) { return index == 0 ? x : y; }
    constexpr float operator[](int index) const { return index == 0 ? x : y; }

    constexpr float sqrMagnitude() const { return x * x + y * y; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector2 normalized() const {
        // A vector no longer than kEpsilon becomes zero instead of being blown up from rounding
        // noise, so the result has length 1 or 0.
        const float length = magnitude();
        return length > kEpsilon ? Vector2(x / length, y / length) : zero();
    }
    void Normalize() { *this = normalized(); }
    constexpr void Set(float newX, float newY) {
        x = newX;
        y = newY;
    }
    constexpr void Scale(Vector2 scale) {
        x *= scale.x;
        y *= scale.y;
    }

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr Vector2 Min(Vector2 a, Vector2 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
    }
    static constexpr Vector2 Max(Vector2 a, Vector2 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
    }
    static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    // t is not limited here: 0 gives a, 1 gives b, and 2 goes as far again beyond b.
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
        const Vector2 toTarget = target - current;
        const float squared = toTarget.sqrMagnitude();
        // The zero test comes first because the step below divides by the distance. The sign of
        // the limit is tested separately since squaring would hide it; a negative limit moves away
        // from the target. From (0, 0) to (3, 4) with limit 2, 25 exceeds 4 and the step is (0.6,
        // 0.8) * 2 = (1.2, 1.6).
        if (squared == 0.0f || (maxDistanceDelta >= 0.0f && squared <= maxDistanceDelta * maxDistanceDelta))
            return target;
        return current + toTarget / std::sqrt(squared) * maxDistanceDelta;
    }
    // Unsigned angle in degrees, 0 when either vector is (nearly) zero.
    static float Angle(Vector2 from, Vector2 to) {
        // One root of the product of the squared lengths gives the product of the lengths.
        const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denominator < kEpsilonNormalSqrt) return 0.0f;
        // Rounding can carry the ratio for parallel vectors just past 1, where acos would return
        // NaN.
        return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Counter-clockwise positive.
    static float SignedAngle(Vector2 from, Vector2 to) {
        // The 2D cross product supplies the direction of the turn: from (1, 0) to (0, 1) it is 1,
        // giving 90, and the reverse gives -90.
        return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
    }
    static Vector2 ClampMagnitude(Vector2 vector, float maxLength) {
        // Shorter vectors return untouched, so a zero vector never reaches the division for a
        // non-zero limit. (3, 4) with limit 2 becomes (1.2, 1.6).
        const float squared = vector.sqrMagnitude();
        if (squared <= maxLength * maxLength) return vector;
        return vector / std::sqrt(squared) * maxLength;
    }
    // A quarter turn counter-clockwise: (1, 0) becomes (0, 1).
    static constexpr Vector2 Perpendicular(Vector2 direction) { return {-direction.y, direction.x}; }
    // The normal must have unit length, or the correction is scaled wrongly. (1, -1) against (0,
    // 1) has dot -1 and becomes (1, 1).
    static constexpr Vector2 Reflect(Vector2 direction, Vector2 normal) {
        return direction - normal * (2.0f * Dot(normal, direction));
    }

    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    // Multiplies component by component; use Dot for the scalar product.
    friend constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    friend constexpr Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
    friend constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    friend constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
    friend constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
    constexpr Vector2& operator+=(Vector2 other) { return *this = *this + other; }
    constexpr Vector2& operator-=(Vector2 other) { return *this = *this - other; }
    constexpr Vector2& operator*=(float d) { return *this = *this * d; }
    constexpr Vector2& operator/=(float d) { return *this = *this / d; }
    // Tests whether the distance is below kEpsilon. This is not transitive: a may equal b and b
    // equal c while a and c differ.
    friend constexpr bool operator==(Vector2 a, Vector2 b) {
        return (a - b).sqrMagnitude() < kEpsilon * kEpsilon;
    }

    // Two decimals are for reading only, so vectors that compare unequal can print alike.
    std::string ToString() const { return fmt::format("({:.2f}, {:.2f})", x, y); }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Vector2)
