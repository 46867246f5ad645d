#pragma once
// Overlap tests of 2D box colliders as plain axis-aligned rectangles, without the physics engine. The
// object's rotation and scale are not applied: a collider is always its own size, centred at the
// object's position plus its offset. Touching edges count as overlapping.
#include "framework/core/GVector2.h"
#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/physics/BoxCollider2D.h"

namespace KX::PhysicsExtension {

KX_API Engine::Vector2 GetBoxCollider2DCenter(const Engine::BoxCollider2D& boxCollider2D);

KX_API bool OverlapBox(const Engine::BoxCollider2D& boxCollider2D, const Engine::BoxCollider2D& other);
// Against the rectangle of half-size `radius` centred at `position`.
KX_API bool OverlapBox(const Engine::BoxCollider2D& boxCollider2D, Engine::Vector2 position,
                       Engine::Vector2 radius);

// The shared rectangle as (left, top, right, bottom); all zero when there is none or a value is NaN.
// Rectangles that touch share one of zero width or height.
KX_API Engine::Vector4 GetOverlapRectangle(const Engine::BoxCollider2D& boxCollider2D,
                                           Engine::Vector2 position, Engine::Vector2 radius);
KX_API Engine::Vector4 GetOverlapRectangle(const Engine::BoxCollider2D& boxCollider2D,
                                           Engine::Vector2 position, const GVector2& radius);

} // namespace KX::PhysicsExtension
