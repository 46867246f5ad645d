#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

// A half-line from `origin` along the unit `direction`.
struct KX_API Ray {
    Vector3 origin;
    Vector3 direction;

    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A plane through `point` facing `normal`; `Raycast` gives the distance along the ray where it meets it.
struct KX_API Plane {
    Vector3 normal;
    Vector3 point;

    bool Raycast(const Ray& ray, float& distance) const {
        const float facing = Vector3::Dot(ray.direction, normal);
        if (facing > -1e-6f && facing < 1e-6f) {
            distance = 0.0f;
            return false;
        }
        distance = Vector3::Dot(point - ray.origin, normal) / facing;
        return distance >= 0.0f;
    }
};

} // namespace Engine
