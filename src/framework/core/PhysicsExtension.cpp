/*
 * Reduces colliders and rectangles to centres and half sizes or to four edges, then compares them
 * axis by axis. Both edge-based functions intersect the same way: the larger of the lower edges
 * against the smaller of the upper ones.
 */
#include "framework/core/PhysicsExtension.h"

#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Mathf.h"

#include <cmath>

namespace KX::PhysicsExtension {

namespace {

// The y axis points up, so top is the larger value.
struct Edges {
    float left, right, bottom, top;

    bool HasNaN() const {
        return std::isnan(left) || std::isnan(right) || std::isnan(bottom) || std::isnan(top);
    }
};

// A collider centred at (0, 0) with size (4, 2) gives left -2, right 2, bottom -1 and top 1.
Edges ColliderEdges(const Engine::BoxCollider2D& collider) {
    const Engine::Vector2 c = GetBoxCollider2DCenter(collider);
    const Engine::Vector2 half = collider.size() * 0.5f;
    return {c.x - half.x, c.x + half.x, c.y - half.y, c.y + half.y};
}

// The radius is already a half size, so unlike a collider's size it is not halved.
Edges RectangleEdges(Engine::Vector2 position, Engine::Vector2 radius) {
    return {position.x - radius.x, position.x + radius.x, position.y - radius.y, position.y + radius.y};
}

} // namespace

Engine::Vector2 GetBoxCollider2DCenter(const Engine::BoxCollider2D& boxCollider2D) {
    const Engine::Vector3 position = boxCollider2D.transform()->position();
    const Engine::Vector2 offset = boxCollider2D.offset();
    return {position.x + offset.x, position.y + offset.y};
}

bool OverlapBox(const Engine::BoxCollider2D& boxCollider2D, const Engine::BoxCollider2D& other) {
    const Engine::Vector2 c1 = GetBoxCollider2DCenter(boxCollider2D), c2 = GetBoxCollider2DCenter(other);
    const Engine::Vector2 s1 = boxCollider2D.size(), s2 = other.size();
    // Written as "within" rather than "not beyond", so a NaN anywhere means no overlap.
    return std::fabs(c1.x - c2.x) <= s1.x * 0.5f + s2.x * 0.5f &&
           std::fabs(c1.y - c2.y) <= s1.y * 0.5f + s2.y * 0.5f;
}

bool OverlapBox(const Engine::BoxCollider2D& boxCollider2D, Engine::Vector2 position,
                Engine::Vector2 radius) {
    const Edges a = ColliderEdges(boxCollider2D), b = RectangleEdges(position, radius);
    // Tested before Max and Min, so the answer does not depend on how they treat NaN.
    if (a.HasNaN() || b.HasNaN()) return false;
    return Engine::Mathf::Max(a.left, b.left) <= Engine::Mathf::Min(a.right, b.right) &&
           Engine::Mathf::Min(a.top, b.top) >= Engine::Mathf::Max(a.bottom, b.bottom);
}

Engine::Vector4 GetOverlapRectangle(const Engine::BoxCollider2D& boxCollider2D, Engine::Vector2 position,
                                    Engine::Vector2 radius) {
    const Edges a = ColliderEdges(boxCollider2D), b = RectangleEdges(position, radius);
    if (a.HasNaN() || b.HasNaN()) return Engine::Vector4::zero();
    const float left = Engine::Mathf::Max(a.left, b.left), right = Engine::Mathf::Min(a.right, b.right);
    // Strictly greater, so touching edges still yield a rectangle of zero width.
    if (left > right) return Engine::Vector4::zero();
    const float top = Engine::Mathf::Min(a.top, b.top), bottom = Engine::Mathf::Max(a.bottom, b.bottom);
    if (!(top >= bottom)) return Engine::Vector4::zero();
    // For the collider above and a rectangle at (3, 0) with radius (1, 1), this is (2, 1, 2, -1).
    return {left, top, right, bottom};
}

Engine::Vector4 GetOverlapRectangle(const Engine::BoxCollider2D& boxCollider2D, Engine::Vector2 position,
                                    const GVector2& radius) {
    return GetOverlapRectangle(boxCollider2D, position, radius.ToVector2());
}

} // namespace KX::PhysicsExtension
