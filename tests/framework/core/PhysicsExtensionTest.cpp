/*
 * Checks overlap tests between 2D box colliders, and between a collider and a rectangle given by
 * its centre and half extents. Boxes are taken as axis-aligned, built from position, offset and
 * size alone. Shared edges and corners count as overlap, and NaN input counts as none. The overlap
 * area comes back as left, top, right, bottom, with all zeros when there is none.
 */
#include "framework/core/PhysicsExtension.h"
#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"

#include <limits>

using namespace KX::PhysicsExtension;
using Engine::BoxCollider2D;
using Engine::Vector2;
using Engine::Vector4;

class PhysicsExtensionTest : public KXTest::EngineFixture {
protected:
    // Builds a collider on its own object; size is the full width and height, so {2, 2} at the
    // origin covers -1 to 1 on both axes.
    BoxCollider2D* Collider(Engine::Vector3 position, Vector2 size, Vector2 offset = Vector2::zero()) {
        auto* object = Engine::GameObject::Create("box");
        object->transform()->SetPosition(position);
        auto* collider = object->AddComponent<BoxCollider2D>();
        collider->SetSize(size);
        collider->SetOffset(offset);
        return collider;
    }
};

TEST_F(PhysicsExtensionTest, CenterIsPositionPlusOffset) {
    const auto* c = Collider({1, 2, 3}, {1, 1}, {0.5f, -1});
    EXPECT_EQ(GetBoxCollider2DCenter(*c), Vector2(1.5f, 1));
}

TEST_F(PhysicsExtensionTest, CollidersThatTouchOverlap) {
    const auto* a = Collider({0, 0, 0}, {2, 2});
    // Two boxes of width 2 with centres 2 apart share the edge x = 1; moving one by 0.0001 opens a
    // gap.
    EXPECT_TRUE(OverlapBox(*a, *Collider({2, 0, 0}, {2, 2})));
    EXPECT_FALSE(OverlapBox(*a, *Collider({2.0001f, 0, 0}, {2, 2})));
    EXPECT_TRUE(OverlapBox(*a, *Collider({0, -2, 0}, {2, 2})));
    EXPECT_FALSE(OverlapBox(*a, *Collider({0, -2.0001f, 0}, {2, 2})));
    // The offset brings the centre from 5 to 1.5, so the box covers 0.5 to 2.5 and overlaps. By
    // position alone it would not.
    EXPECT_TRUE(OverlapBox(*a, *Collider({5, 0, 0}, {2, 2}, {-3.5f, 0})));
}

TEST_F(PhysicsExtensionTest, RotationAndScaleAreNotApplied) {
    auto* a = Collider({0, 0, 0}, {2, 2});
    // Turned by 45 degrees the box would reach about 1.41 along x, and scaled by 10 it would go
    // far beyond the boxes below, which start at 2.25 and 1.1. Both must still miss it, as its
    // edge stays at 1.
    a->transform()->SetRotation(Engine::Quaternion::Euler(0, 0, 45));
    a->transform()->SetLocalScale({10, 10, 1});
    EXPECT_FALSE(OverlapBox(*a, *Collider({2.5f, 0, 0}, {0.5f, 2})));
    EXPECT_FALSE(OverlapBox(*a, Vector2(1.5f, 0), Vector2(0.4f, 0.4f)));
    // The rectangle covers 0 to 2 on both axes and the collider ends at 1, so the shared part runs
    // from 0 to 1 each way.
    EXPECT_EQ(GetOverlapRectangle(*a, Vector2(1, 1), Vector2(1, 1)), Vector4(0, 1, 1, 0));
}

TEST_F(PhysicsExtensionTest, ColliderAgainstARectangle) {
    const auto* a = Collider({0, 0, 0}, {2, 2});
    EXPECT_TRUE(OverlapBox(*a, Vector2(1, 0), Vector2(1, 1)));
    EXPECT_TRUE(OverlapBox(*a, Vector2(2, 2), Vector2(1, 1))); // corners touch
    EXPECT_FALSE(OverlapBox(*a, Vector2(2.01f, 0), Vector2(1, 1)));
    EXPECT_FALSE(OverlapBox(*a, Vector2(0, -2.01f), Vector2(1, 1)));
}

TEST_F(PhysicsExtensionTest, OverlapRectangleIsLeftTopRightBottom) {
    const auto* a = Collider({0, 0, 0}, {2, 2});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A touching pair gives a flat rectangle with real coordinates, such as left = right = 1,
    // which differs from the all-zero result for boxes that are apart. In the first row the
    // rectangle covers x from 0 to 2 and y from -1 to 1, cut by the collider to x from 0 to 1.
    const struct {
        Vector2 position, radius;
        Vector4 expected;
    } cases[] = {
        {{1, 0}, {1, 1}, {0, 1, 1, -1}},
        {{5, 5}, {1, 1}, {0, 0, 0, 0}},
        {{2, 0}, {1, 0.5f}, {1, 0.5f, 1, -0.5f}}, // touching along x = 1
        {{0, 2}, {1, 1}, {-1, 1, 1, 1}},          // touching along y = 1
        {{0, 0}, {0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f, -0.5f}},
        {{0, 0}, {5, 5}, {-1, 1, 1, -1}},
        {{0, 3}, {1, 1}, {0, 0, 0, 0}},
        {{nan, 0}, {1, 1}, {0, 0, 0, 0}},
        {{0, 0}, {1, nan}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetOverlapRectangle(*a, c.position, c.radius), c.expected) << c.position << " " << c.radius;
        // The overload that takes the half extents as another vector type must agree with the
        // first, NaN rows included.
        EXPECT_EQ(GetOverlapRectangle(*a, c.position, KX::GVector2(c.radius.x, c.radius.y)), c.expected);
    }
}

// Comparisons with NaN are false, so a check that looks for a gap and otherwise reports overlap
// would answer true here.
TEST_F(PhysicsExtensionTest, NaNPositionsNeverOverlap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto* a = Collider({0, 0, 0}, {2, 2});
    EXPECT_FALSE(OverlapBox(*a, *Collider({nan, 0, 0}, {2, 2})));
    EXPECT_FALSE(OverlapBox(*a, Vector2(nan, 0), Vector2(1, 1)));
}
