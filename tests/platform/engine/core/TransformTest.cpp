/*
 * Checks how local and world placement follow from each other through a parent, and what
 * reparenting does to placement and to the active state.
 */
#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;

class TransformTest : public KXTest::EngineFixture {};

TEST_F(TransformTest, WorldPlacementComposesParentPositionRotationAndScale) {
    auto* parent = GameObject::Create("p")->transform();
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    parent->SetLocalScale({2, 2, 2});
    auto* child = GameObject::Create("c", parent)->transform();
    child->SetLocalPosition({0, 0, 1});
    // Scale, then rotation, then position: (0,0,1) doubles to (0,0,2), the quarter turn about Y
    // makes it (2,0,0), and the parent's offset gives (12,0,0).
    KXTest::ExpectNear(child->position(), {12, 0, 0});
    KXTest::ExpectNear(child->forward(), {1, 0, 0});
    KXTest::ExpectNear(child->lossyScale(), {2, 2, 2});
    child->SetPosition({10, 0, 4});
    // The same steps undone: (10,0,4) less (10,0,0) is (0,0,4), turned back it is (-4,0,0), and
    // halved (-2,0,0).
    KXTest::ExpectNear(child->localPosition(), {-2, 0, 0});
    KXTest::ExpectNear(parent->InverseTransformPoint(child->position()), child->localPosition());
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
    auto* a = GameObject::Create("a")->transform();
    a->SetLocalPosition({5, 5, 0});
    auto* b = GameObject::Create("b")->transform();
    b->SetLocalPosition({1, 2, 3});
    b->SetParent(a, true);
    KXTest::ExpectNear(b->position(), {1, 2, 3});
    // Keeping the world position means recomputing the local one: (1,2,3) - (5,5,0).
    KXTest::ExpectNear(b->localPosition(), {-4, -3, 3});
    // With false the local numbers stay and are now read as world coordinates, so the object
    // moves.
    b->SetParent(nullptr, false);
    KXTest::ExpectNear(b->position(), {-4, -3, 3});
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDisablesTheSubtree) {
    auto* hidden = GameObject::Create("hidden");
    hidden->SetActive(false);
    auto* go = GameObject::Create("go");
    go->transform()->SetParent(hidden->transform());
    EXPECT_FALSE(go->activeInHierarchy());
    // Find skips objects that are inactive, even when only through a parent.
    EXPECT_EQ(GameObject::Find("go"), nullptr);
}
