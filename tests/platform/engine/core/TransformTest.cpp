#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace Engine;

class TransformTest : public KXTest::EngineFixture {};

namespace {
void ExpectNear(Vector3 a, Vector3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST_F(TransformTest, WorldPlacementComposesParentPositionRotationAndScale) {
    auto* parent = GameObject::Create("p")->transform();
    parent->SetLocalPosition({10, 0, 0});
    parent->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    parent->SetLocalScale({2, 2, 2});
    auto* child = GameObject::Create("c", parent)->transform();
    child->SetLocalPosition({0, 0, 1});
    ExpectNear(child->position(), {12, 0, 0});
    ExpectNear(child->forward(), {1, 0, 0});
    ExpectNear(child->lossyScale(), {2, 2, 2});
    child->SetPosition({10, 0, 4});
    ExpectNear(child->localPosition(), {-2, 0, 0});
    ExpectNear(parent->InverseTransformPoint(child->position()), child->localPosition());
}

TEST_F(TransformTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
    auto* a = GameObject::Create("a")->transform();
    a->SetLocalPosition({5, 5, 0});
    auto* b = GameObject::Create("b")->transform();
    b->SetLocalPosition({1, 2, 3});
    b->SetParent(a, true);
    ExpectNear(b->position(), {1, 2, 3});
    ExpectNear(b->localPosition(), {-4, -3, 3});
    b->SetParent(nullptr, false);
    ExpectNear(b->position(), {-4, -3, 3});
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDisablesTheSubtree) {
    auto* hidden = GameObject::Create("hidden");
    hidden->SetActive(false);
    auto* go = GameObject::Create("go");
    go->transform()->SetParent(hidden->transform());
    EXPECT_FALSE(go->activeInHierarchy());
    EXPECT_EQ(GameObject::Find("go"), nullptr);
}
