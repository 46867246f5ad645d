#pragma once
// Scalar helpers with the engine's float semantics (Lerp clamps, Sign(0) is 1, rounding is to even).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "platform/base/Export.h"

namespace Engine::Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// The smallest positive float, as the engine defines it (a denormal, not the machine epsilon).
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

template <class T> constexpr T Clamp(T value, T min, T max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
constexpr float Clamp01(float value) {
    return Clamp(value, 0.0f, 1.0f);
}

template <class T> constexpr T Min(T a, T b) {
    return a < b ? a : b;
}
template <class T> constexpr T Max(T a, T b) {
    return a > b ? a : b;
}
// The engine answers 0 for an empty list.
template <class T> constexpr T Min(std::initializer_list<T> values) {
    return values.size() == 0 ? T{} : std::min(values);
}
template <class T> constexpr T Max(std::initializer_list<T> values) {
    return values.size() == 0 ? T{} : std::max(values);
}
template <class T> constexpr T Abs(T value) {
    return value < 0 ? -value : value;
}
constexpr float Sign(float f) {
    return f >= 0.0f ? 1.0f : -1.0f;
}

constexpr float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
constexpr float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}

// Equal within a relative tolerance of 1e-6, or within 8 * Epsilon near zero.
inline bool Approximately(float a, float b) {
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

constexpr float MoveTowards(float current, float target, float maxDelta) {
    if (Abs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

inline float Repeat(float t, float length) {
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
inline float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

// Critically damped spring towards target; the caller keeps currentVelocity between frames. Without a
// deltaTime it steps by the current frame's Time::deltaTime().
KX_API float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime);
KX_API float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float maxSpeed = Infinity);

// Float to int32 as the Arm devices convert: out-of-range values saturate, NaN gives 0.
inline int32_t ToInt32Saturating(float f) {
    if (std::isnan(f)) return 0;
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

// Halves round to the even neighbour, as the engine's rounding does.
inline float Round(float f) {
    return std::nearbyint(f);
}
inline int32_t RoundToInt(float f) {
    return ToInt32Saturating(std::nearbyint(f));
}
inline int32_t FloorToInt(float f) {
    return ToInt32Saturating(std::floor(f));
}
inline int32_t CeilToInt(float f) {
    return ToInt32Saturating(std::ceil(f));
}

} // namespace Engine::Mathf
