#pragma once
// A 2D float vector that configuration records can hold and serialize.
#include <nlohmann/json_fwd.hpp>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"

namespace KX {

struct KX_API GVector2 {
    float x = 0.0f;
    float y = 0.0f;

    GVector2() = default;
    GVector2(float x_, float y_) : x(x_), y(y_) {}

    Engine::Vector2 ToVector2() const { return {x, y}; }

    // Component by component.
    friend Engine::Vector2 operator*(const GVector2& a, Engine::Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    friend Engine::Vector2 operator*(const GVector2& a, const GVector2& b) { return {a.x * b.x, a.y * b.y}; }
    friend bool operator==(const GVector2&, const GVector2&) = default;
};

// Members "x" and "y"; a missing member reads as 0.
KX_API void to_json(nlohmann::json& json, const GVector2& value);
KX_API void from_json(const nlohmann::json& json, GVector2& value);

} // namespace KX
