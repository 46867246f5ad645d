/*
 * A three-float vector passed by value, whose static functions return new values while instance
 * forms such as Normalize and Scale overwrite the object. Comparisons in ==, MoveTowards and
 * ClampMagnitude work on squared lengths, which spares a square root where none is needed.
 * Near-zero input is caught by thresholds: normalized and Project return the zero vector and Angle
 * returns 0, rather than dividing by almost nothing.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/ValueText.h"
#include "platform/engine/math/Vector2.h"

#include <cmath>
#include <string>

namespace Engine {

struct KX_API Vector3 {
    // Below this length a vector counts as zero; == compares within it.
    static constexpr float kEpsilon = 1e-5f;
    // Angle compares this with the product of two lengths, which is why it is far smaller than
    // kEpsilon: two vectors of length 1e-4 give 1e-8 and still have an angle.
    static constexpr float kEpsilonNormalSqrt = 1e-15f;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // The engine converts between 2D and 3D vectors implicitly, dropping or zeroing z.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y) {}
    constexpr operator Vector2() const { return {x, y}; }

    static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
    static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
    static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
    static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }
    static constexpr Vector3 positiveInfinity() {
        return {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    }
    static constexpr Vector3 negativeInfinity() {
        return {Mathf::NegativeInfinity, Mathf::NegativeInfinity, Mathf::NegativeInfinity};
    }

    constexpr float& operator[](int index) { return index == 0 ? x : index == 1 ? y : z; }
    constexpr float operator[](int index) const { return index == 0 ? x : index == 1 ? y : z; }

    constexpr float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    Vector3 normalized() const {
        const float length = magnitude();
        // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8); a NaN length fails the comparison and
        // also gives zero.
        return length > kEpsilon ? *this / length : zero();
    }
    void Normalize() { *this = normalized(); }
    constexpr void Set(float newX, float newY, float newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }
    constexpr void Scale(Vector3 scale) { *this = Scale(*this, scale); }

    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The order matters: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), swapping them negates it, and
    // parallel vectors give zero.
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static float Magnitude(Vector3 v) { return v.magnitude(); }
    static constexpr float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
    static Vector3 Normalize(Vector3 v) { return v.normalized(); }
    static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
    }
    static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        return LerpUnclamped(a, b, Mathf::Clamp01(t));
    }
    static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
        const Vector3 toTarget = target - current;
        const float squared = toTarget.sqrMagnitude();
        // The zero test keeps the division below from dividing by zero. A step that reaches the
        // target returns it exactly, without overshoot, while a negative step moves away: from the
        // origin towards (10, 0, 0), 12 gives the target and -3 gives (-3, 0, 0).
        if (squared == 0.0f || (maxDistanceDelta >= 0.0f && squared <= maxDistanceDelta * maxDistanceDelta))
            return target;
        return current + toTarget / std::sqrt(squared) * maxDistanceDelta;
    }
    // Unsigned angle in degrees, 0 when either vector is (nearly) zero.
    static float Angle(Vector3 from, Vector3 to) {
        const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
        if (denominator < kEpsilonNormalSqrt) return 0.0f;
        // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN,
        // hence the clamp.
        return std::acos(Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    }
    // Positive when the turn from `from` to `to` is clockwise seen along `axis`.
    static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
        return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
    }
    static Vector3 ClampMagnitude(Vector3 vector, float maxLength) {
        const float squared = vector.sqrMagnitude();
        // maxLength must not be negative, since squaring loses its sign. Short vectors, zero
        // included, return here, so the division never sees a zero length. (3, 4, 0) limited to 2
        // gives (1.2, 1.6, 0).
        if (squared <= maxLength * maxLength) return vector;
        return vector / std::sqrt(squared) * maxLength;
    }
    static Vector3 Project(Vector3 vector, Vector3 onNormal) {
        const float squared = onNormal.sqrMagnitude();
        if (squared < Mathf::Epsilon) return zero();
        // Dividing by the squared length lets onNormal have a length other than 1: (3, 4, 0) on
        // (2, 0, 0) is 6 / 4 times (2, 0, 0), or (3, 0, 0).
        return onNormal * (Dot(vector, onNormal) / squared);
    }
    static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal) {
        // A near-zero normal projects to zero, so the vector then comes back unchanged.
        return vector - Project(vector, planeNormal);
    }
    static constexpr Vector3 Reflect(Vector3 direction, Vector3 normal) {
        // normal must have length 1. (1, -1, 0) against (0, 1, 0) has dot product -1, so twice the
        // normal is added, giving (1, 1, 0).
        return direction - normal * (2.0f * Dot(normal, direction));
    }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
    friend constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
    friend constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
    constexpr Vector3& operator+=(Vector3 other) { return *this = *this + other; }
    constexpr Vector3& operator-=(Vector3 other) { return *this = *this - other; }
    constexpr Vector3& operator*=(float d) { return *this = *this * d; }
    constexpr Vector3& operator/=(float d) { return *this = *this / d; }
    friend constexpr bool operator==(Vector3 a, Vector3 b) {
        // The tolerance makes equality non-transitive: x values 0, 8e-6 and 1.6e-5 match their
        // neighbours, but the first does not match the last. Infinity minus infinity is NaN, so
        // positiveInfinity() does not equal itself.
        return (a - b).sqrMagnitude() < kEpsilon * kEpsilon;
    }

    std::string ToString() const { return fmt::format("({:.2f}, {:.2f}, {:.2f})", x, y, z); }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Vector3)
