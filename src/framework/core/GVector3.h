#pragma once
// A 3D float vector that configuration records can hold and serialize.
#include <nlohmann/json_fwd.hpp>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace KX {

struct KX_API GVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    GVector3() = default;
    GVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit GVector3(Engine::Vector3 v) : x(v.x), y(v.y), z(v.z) {}

    Engine::Vector2 ToVector2() const { return {x, y}; }
    Engine::Vector3 ToVector3() const { return {x, y, z}; }

    // Component by component.
    friend Engine::Vector3 operator*(const GVector3& a, Engine::Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    friend Engine::Vector3 operator*(const GVector3& a, const GVector3& b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    friend bool operator==(const GVector3&, const GVector3&) = default;
};

// Members "x", "y" and "z"; a missing member reads as 0.
KX_API void to_json(nlohmann::json& json, const GVector3& value);
KX_API void from_json(const nlohmann::json& json, GVector3& value);

} // namespace KX
