/*
 * Checks conversions between screen points, world points and points on a rectangle's plane, with
 * and without a camera. A null camera stands for an overlay canvas, where world x and y are screen
 * pixels. The two conversions onto a rectangle return false when the ray through the screen point
 * does not meet its plane.
 */
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;

namespace {

class ScreenConversionTest : public KXTest::EngineFixture {
protected:
    // Builds a parentless 200 x 100 rectangle, so the position and angles (in degrees) given here
    // are its world placement.
    RectTransform* MakeRect(Vector3 position, Vector3 euler) {
        auto* go = GameObject::Create<RectTransform>("Rect");
        auto* rect = static_cast<RectTransform*>(go->transform());
        rect->SetSizeDelta({200, 100});
        rect->SetPosition(position);
        rect->SetEulerAngles(euler);
        return rect;
    }
};

} // namespace

TEST_F(ScreenConversionTest, OverlayPointsLandOnTheRectanglesPlane) {
    RectTransform* rect = MakeRect({500, 300, 0}, {0, 0, 0});
    Vector3 world;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, {520, 310}, nullptr, world));
    KXTest::ExpectNear(world, {520, 310, 0});
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, {520, 310}, nullptr, local));
    // The local point is counted from the pivot at (500, 300), which leaves (20, 10).
    KXTest::ExpectNear(local, {20, 10});
    // Without a camera the depth of 7 is simply dropped.
    KXTest::ExpectNear(RectTransformUtility::WorldToScreenPoint(nullptr, {520, 310, 7}), {520, 310});
}

TEST_F(ScreenConversionTest, ARayThatMissesThePlaneIsAFailure) {
    auto* eye = GameObject::Create("Eye")->AddComponent<Camera>();
    eye->transform()->SetPosition({0, 0, -10});
    // The screen point (960, 540) sends the ray straight ahead along z. A turn of 90 degrees about
    // y makes the plane parallel to that ray, and a rectangle at z -20 lies behind a camera at z
    // -10 that looks towards +z.
    const struct {
        const char* name;
        Vector3 position;
        Vector3 euler;
        Camera* camera;
    } cases[] = {
        {"edge-on to the overlay", {500, 300, 0}, {0, 90, 0}, nullptr},
        {"edge-on to the camera", {0, 0, 5}, {0, 90, 0}, eye},
        {"behind the camera", {0, 0, -20}, {0, 0, 0}, eye},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* rect = MakeRect(c.position, c.euler);
        Vector3 world;
        // The odd start value proves that a failed call writes zero to the result and does not
        // leave it untouched.
        Vector2 local{3, 3};
        EXPECT_FALSE(
            RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, {960, 540}, c.camera, world));
        EXPECT_FALSE(
            RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, {960, 540}, c.camera, local));
        KXTest::ExpectNear(local, {0, 0});
    }
}

TEST_F(ScreenConversionTest, ACameraProjectsBothWays) {
    auto* eye = GameObject::Create("Eye")->AddComponent<Camera>();
    eye->transform()->SetPosition({0, 0, -10});
    RectTransform* rect = MakeRect({0, 0, 0}, {0, 0, 0});
    // The screen position itself is not checked, just the round trip. The point has z 0, so it
    // lies on the rectangle's plane and must come back unchanged, within a wider tolerance for the
    // rounding of both projections.
    const Vector2 screen = RectTransformUtility::WorldToScreenPoint(eye, {1, 2, 0});
    Vector3 world;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, screen, eye, world));
    KXTest::ExpectNear(world, {1, 2, 0}, 1e-3f);
}
