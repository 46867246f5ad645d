/*
 * Represents an axis-aligned box and answers containment, overlap and nearest-point queries. Only
 * the centre and half-size are stored; corners are computed on demand, and edits given as corners
 * pass through SetMinMax, which converts them back. The queries expect extents that are not
 * negative, and nothing here enforces that.
 */
#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/ValueText.h"
#include "platform/engine/math/Vector3.h"

#include <string>

namespace Engine {

// An axis-aligned box by its centre and half-size. Contains and Intersects include the faces.
struct KX_API Bounds {
    Vector3 center;
    Vector3 extents;

    constexpr Bounds() = default;
    // Takes the full size but stores half: size (2, 4, 6) gives extents (1, 2, 3).
    constexpr Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}

    constexpr Vector3 size() const { return extents * 2.0f; }
    constexpr void SetSize(Vector3 value) { extents = value * 0.5f; }
    constexpr Vector3 min() const { return center - extents; }
    // Moves one corner and keeps the opposite one, so the centre shifts too: on an axis spanning 0
    // to 10, a new minimum of 4 gives extent 3 and centre 7.
    constexpr void SetMin(Vector3 value) { SetMinMax(value, max()); }
    constexpr Vector3 max() const { return center + extents; }
    constexpr void SetMax(Vector3 value) { SetMinMax(min(), value); }
    // The extents come first because the centre is derived from them. If min exceeds max on an
    // axis, the extent turns negative and Contains is false for every point.
    constexpr void SetMinMax(Vector3 min, Vector3 max) {
        extents = (max - min) * 0.5f;
        center = min + extents;
    }

    constexpr bool Contains(Vector3 point) const {
        const Vector3 lo = min(), hi = max();
        return point.x >= lo.x && point.x <= hi.x && point.y >= lo.y && point.y <= hi.y && point.z >= lo.z &&
               point.z <= hi.z;
    }
    constexpr bool Intersects(const Bounds& other) const {
        const Vector3 lo = min(), hi = max(), otherLo = other.min(), otherHi = other.max();
        return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y &&
               lo.z <= otherHi.z && hi.z >= otherLo.z;
    }
    constexpr void Encapsulate(Vector3 point) {
        SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point));
    }
    // Two opposite corners are enough, since growing to include both covers the whole other box.
    constexpr void Encapsulate(const Bounds& other) {
        Encapsulate(other.center - other.extents);
        Encapsulate(other.center + other.extents);
    }
    // The amount is added to the full size, so each face moves by half: Expand(2) turns a width of
    // 4 into 6. A negative amount shrinks the box.
    constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
    constexpr void Expand(Vector3 amount) { extents += amount * 0.5f; }
    // The nearest point of the box; the point itself when inside.
    constexpr Vector3 ClosestPoint(Vector3 point) const {
        return Vector3::Min(Vector3::Max(point, min()), max());
    }
    // Zero for a point inside or on a face; squared to spare a square root.
    constexpr float SqrDistance(Vector3 point) const { return (ClosestPoint(point) - point).sqrMagnitude(); }

    friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
        return a.center == b.center && a.extents == b.extents;
    }

    std::string ToString() const {
        return fmt::format("Center: {}, Extents: {}", center.ToString(), extents.ToString());
    }
};

} // namespace Engine

KX_ENGINE_VALUE_TEXT(Bounds)
