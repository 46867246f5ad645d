/*
 * Checks how anchors, pivot, size delta and offsets combine into a rectangle and a local position,
 * and what happens to them when the parent is resized or replaced. The expectations read the
 * results straight after the setters, with no frame step between.
 */
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class RectTransformTest : public KXTest::EngineFixture {
protected:
    // The cast holds because the object is created with a RectTransform as its transform. A null
    // parent makes a root.
    RectTransform* Make(const char* name, RectTransform* parent = nullptr) {
        return static_cast<RectTransform*>(GameObject::Create<RectTransform>(name, parent)->transform());
    }
};

void ExpectRect(Rect actual, Rect expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

} // namespace

TEST_F(RectTransformTest, AnchorsPivotAndSizeGiveTheRectangleAndLocalPosition) {
    auto* parent = Make("parent");
    parent->SetSizeDelta({400, 200});
    auto* child = Make("child", parent);
    child->SetAnchorMin({0, 1});
    child->SetAnchorMax({0, 1});
    child->SetPivot({0, 1});
    child->SetSizeDelta({50, 20});
    child->SetAnchoredPosition({10, -5});
    // The rectangle is measured from the pivot. With the pivot at the top left it runs from 0 to
    // 50 across and from -20 to 0 up.
    ExpectRect(child->rect(), {0, -20, 50, 20});
    // The parent's top left corner is (-200, 100) from its centred pivot; adding the anchored
    // position (10, -5) gives (-190, 95).
    EXPECT_NEAR(child->localPosition().x, -200 + 10, 1e-3f);
    EXPECT_NEAR(child->localPosition().y, 100 - 5, 1e-3f);
    EXPECT_NEAR(child->offsetMin().x, 10, 1e-3f);
    // Offsets run from the anchor to the corners: the top is at -5 and the bottom 20 lower, at
    // -25.
    EXPECT_NEAR(child->offsetMin().y, -25, 1e-3f);
    EXPECT_NEAR(child->offsetMax().y, -5, 1e-3f);

    // A stretched child follows its parent's size; a corner-anchored one its corner.
    auto* fill = Make("fill", parent);
    fill->SetAnchorMin({0, 0});
    fill->SetAnchorMax({1, 1});
    fill->SetSizeDelta({-20, -20});
    // With stretched anchors the size delta is added to the parent's size: 400 - 20 is 380 and 200
    // - 20 is 180, centred on the pivot.
    ExpectRect(fill->rect(), {-190, -90, 380, 180});
    parent->SetSizeDelta({600, 300});
    ExpectRect(fill->rect(), {-290, -140, 580, 280});
    EXPECT_NEAR(child->localPosition().x, -300 + 10, 1e-3f);
    EXPECT_NEAR(child->localPosition().y, 150 - 5, 1e-3f);
}

TEST_F(RectTransformTest, CornerOffsetsMoveOneEdge) {
    auto* parent = Make("parent");
    parent->SetSizeDelta({100, 100});
    auto* child = Make("child", parent);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 1});
    child->SetSizeDelta({0, 0});
    child->SetOffsetMin({10, 0});
    child->SetOffsetMax({0, -30});
    // Left moves in by 10 and top down by 30, so 100 x 100 becomes 90 x 70, while the other two
    // edges stay. In world space the parent spans -50 to 50, which puts the left edge at -40 and
    // the top at 20.
    ExpectRect(child->rect(), {-45, -35, 90, 70});
    EXPECT_NEAR(child->GetWorldCorners()[0].x, -40, 1e-3f);
    EXPECT_NEAR(child->GetWorldCorners()[2].y, 20, 1e-3f);
}

TEST_F(RectTransformTest, ReparentingKeepsWorldPlacementOrLayoutValues) {
    auto* a = Make("a");
    a->SetSizeDelta({200, 200});
    a->SetLocalPosition({100, 100, 0});
    auto* b = Make("b");
    b->SetSizeDelta({400, 400});
    b->SetLocalPosition({-50, 0, 0});
    auto* child = Make("child", a);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 0});
    child->SetSizeDelta({0, 40});
    child->SetAnchoredPosition({0, 20});
    const Vector3 world = child->position();

    // Keeping the world placement also keeps the width of 200. The new parent is 400 wide, so the
    // stretched child needs a size delta of -200 there.
    child->SetParent(b, true);
    EXPECT_NEAR(child->position().x, world.x, 1e-3f);
    EXPECT_NEAR(child->position().y, world.y, 1e-3f);
    EXPECT_NEAR(child->rect().width, 200, 1e-3f);

    // Going back with the world placement kept restores the first layout values, so the next call
    // starts from a size delta of 0. Keeping those values then stretches the child to 400 and puts
    // it 20 above the new parent's bottom edge at -200.
    child->SetParent(a, true);
    child->SetParent(b, false);
    EXPECT_NEAR(child->anchoredPosition().y, 20, 1e-3f);
    EXPECT_NEAR(child->rect().width, 400, 1e-3f);
    EXPECT_NEAR(child->localPosition().y, -200 + 20, 1e-3f);
}

TEST_F(RectTransformTest, ACreatedChildTakesItsPlaceInTheParentAtOnce) {
    auto* parent = Make("parent");
    parent->SetPivot({0, 1});
    parent->SetSizeDelta({300, 100});
    auto* child = Make("child", parent);
    // The child's anchors are at the parent's centre, and from a top left pivot the centre of 300
    // x 100 is (150, -50).
    EXPECT_NEAR(child->localPosition().x, 150, 1e-3f);
    EXPECT_NEAR(child->localPosition().y, -50, 1e-3f);
}
