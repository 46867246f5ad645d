/*
 * Drives the four joystick kinds on the demo screen through simulated pointers and reads back
 * direction, handle and background positions. A drag turns the pointer's offset from the
 * background's centre into radii, limits it to the unit circle, and then applies axis and snapping
 * options to the reported direction. The kinds differ in what a press or a long pull does to the
 * background. Most checks run while the pointer is still held, because a release resets the stick.
 */
#include <vector>

#include "framework/ui/DynamicJoystick.h"
#include "framework/ui/FixedJoystick.h"
#include "framework/ui/FloatingJoystick.h"
#include "framework/ui/InputDemoScreen.h"
#include "framework/ui/VariableJoystick.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "support/ExpectNear.h"

using Engine::Vector2;
using KX::AxisOptions;

namespace {

// The fixed stick's background is centred at (200, 200) with a radius of 100.
constexpr Vector2 kCentre{200, 200};

class JoystickTest : public UITest::InputDemoFixture {
protected:
    KX::FixedJoystick* Fixed() { return Get<KX::FixedJoystick>("FixedStick"); }
    // Holds pointer 0 at `offset` radii from the fixed stick's centre.
    void HoldAt(Vector2 offset) { Drag(0, {kCentre, kCentre + offset * 100.0f}, false); }
    // Must follow each HoldAt before the next one, because pointer 0 stays pressed until then. The
    // release position does not matter: the stick returns to zero.
    void Lift() {
        Engine::PointerInput::Release(0, {0, 0});
        Step();
    }
};

} // namespace

TEST_F(JoystickTest, InputIsTheOffsetInRadiiKeptOnTheUnitCircle) {
    const struct {
        Vector2 offset;
        float handleRange;
        float deadZone;
        Vector2 input;
        Vector2 handle;
    } cases[] = {
        {{1, 0}, 1, 0, {1, 0}, {100, 0}},
        {{2, 0}, 1, 0, {1, 0}, {100, 0}},
        {{2, 0}, 0.5f, 0, {1, 0}, {50, 0}},
        {{0.6f, -0.8f}, 1, 0, {0.6f, -0.8f}, {60, -80}},
        {{0.15f, 0}, 1, 0.2f, {0, 0}, {0, 0}},
        {{0.3f, 0}, 1, 0.2f, {0.3f, 0}, {30, 0}},
        {{-0.3f, 0}, 1, -0.2f, {-0.3f, 0}, {-30, 0}},
    };
    // The handle's position is input * 100 * range: an offset of 2 radii is cut to 1 and, with
    // range 0.5, puts the handle at 50. The dead zone only zeroes small input and does not rescale
    // the rest: with 0.2, an offset of 0.15 becomes 0 but 0.3 stays 0.3.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset.x << "," << c.offset.y << " range " << c.handleRange);
        Fixed()->SetHandleRange(c.handleRange);
        Fixed()->SetDeadZone(c.deadZone);
        HoldAt(c.offset);
        EXPECT_TRUE(Fixed()->isDragging);
        KXTest::ExpectNear(Fixed()->Direction(), c.input);
        KXTest::ExpectNear(Fixed()->handle->anchoredPosition(), c.handle, 1e-3f);
        Lift();
        KXTest::ExpectNear(Fixed()->Direction(), {0, 0});
        KXTest::ExpectNear(Fixed()->handle->anchoredPosition(), {0, 0});
        EXPECT_FALSE(Fixed()->isDragging);
    }
}

TEST_F(JoystickTest, AxisOptionsAndSnapping) {
    const struct {
        AxisOptions axis;
        bool snapX;
        bool snapY;
        Vector2 offset;
        Vector2 direction;
    } cases[] = {
        {AxisOptions::Horizontal, false, false, {0.5f, 0.8f}, {0.5f, 0}},
        {AxisOptions::Vertical, false, false, {0.5f, 0.8f}, {0, 0.8f}},
        {AxisOptions::Both, true, false, {0.8f, 0}, {0, 0}},
        {AxisOptions::Both, true, false, {0.95f, 0}, {1, 0}},
        {AxisOptions::Both, true, false, {-0.95f, 0}, {-1, 0}},
        {AxisOptions::Both, true, false, {0.92f, 0.38f}, {1, 0.38f}},
        {AxisOptions::Both, false, true, {0.3f, 0.85f}, {0.3f, 0}},
        {AxisOptions::Both, false, true, {0.3f, 0.93f}, {0.3f, 1}},
        {AxisOptions::Both, false, true, {-0.2f, -0.95f}, {-0.2f, -1}},
        {AxisOptions::Both, false, true, {0, 0.9f}, {0, 0}},
        {AxisOptions::Vertical, false, true, {0.3f, 0.95f}, {0, 1}},
        {AxisOptions::Vertical, false, true, {0.3f, 0.5f}, {0, 0}},
        {AxisOptions::Horizontal, true, true, {-0.95f, 0.5f}, {-1, 0}},
    };
    // Snapping turns an axis into -1, 0 or 1 and leaves the other as it is: 0.8 and 0.9 fall to 0,
    // while 0.92 and 0.95 become 1. The result may leave the unit circle, as (1, 0.38) does. An
    // axis excluded by the axis option stays 0 even when it is set to snap.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset.x << "," << c.offset.y);
        Fixed()->SetAxisOptions(c.axis);
        Fixed()->SetSnapX(c.snapX);
        Fixed()->SetSnapY(c.snapY);
        HoldAt(c.offset);
        KXTest::ExpectNear(Fixed()->Direction(), c.direction);
        Lift();
    }
}

TEST_F(JoystickTest, CallablesGetTheDirectionOnlyAndEndComesWithTheDrag) {
    std::vector<Vector2> begins, drags;
    int ends = 0;
    Fixed()->OnDragBegin = [&](float x, float y, Engine::PointerEventData&) { begins.emplace_back(x, y); };
    Fixed()->OnDragging = [&](float x, float y, Engine::PointerEventData&) { drags.emplace_back(x, y); };
    Fixed()->OnDragEnd = [&](Engine::PointerEventData&) { ++ends; };
    Drag(0, {kCentre, kCentre + Vector2(30, 40), kCentre + Vector2(0, -20)});
    ASSERT_EQ(begins.size(), 1u);
    // The callables receive a unit vector, not the strength: (30, 40) is 0.3 and 0.4 radii, length
    // 0.5, and arrives as (0.6, 0.8). The drag begins with the first move, so begin and the first
    // drag report the same direction.
    KXTest::ExpectNear(begins[0], {0.6f, 0.8f});
    ASSERT_EQ(drags.size(), 2u);
    KXTest::ExpectNear(drags[0], {0.6f, 0.8f});
    KXTest::ExpectNear(drags[1], {0, -1});
    EXPECT_EQ(ends, 1);
}

TEST_F(JoystickTest, FocusLossResetsWithoutDragEndAndHidesAFloatingBackground) {
    auto* floating = Get<KX::FloatingJoystick>("FloatingStick");
    EXPECT_FALSE(floating->background->gameObject()->activeSelf());
    int ends = 0;
    floating->OnDragEnd = [&](Engine::PointerEventData&) { ++ends; };
    Drag(0, {{500, 150}, {550, 150}}, false);
    EXPECT_TRUE(floating->background->gameObject()->activeSelf());
    // The touch area starts at x = 400, so a press at (500, 150) puts the background at (100, 150)
    // within it.
    KXTest::ExpectNear(floating->background->anchoredPosition(), {100, 150});
    KXTest::ExpectNear(floating->Direction(), {0.5f, 0});

    // Takes effect at once, without a Step. The stick resets as on a release, but OnDragEnd is not
    // called, so listeners cannot count on it to close every drag.
    Engine::Runtime::Instance().SetApplicationFocus(false);
    KXTest::ExpectNear(floating->Direction(), {0, 0});
    KXTest::ExpectNear(floating->handle->anchoredPosition(), {0, 0});
    EXPECT_FALSE(floating->isDragging);
    EXPECT_FALSE(floating->background->gameObject()->activeSelf());
    EXPECT_EQ(ends, 0);
    Engine::Runtime::Instance().SetApplicationFocus(true);
    EXPECT_FALSE(floating->background->gameObject()->activeSelf());
}

TEST_F(JoystickTest, DynamicBackgroundFollowsAFingerPullingBeyondTheThreshold) {
    auto* dynamic = Get<KX::DynamicJoystick>("DynamicStick");
    Engine::PointerInput::Press(0, {1000, 200});
    Step();
    EXPECT_TRUE(dynamic->background->gameObject()->activeSelf());
    KXTest::ExpectNear(dynamic->background->anchoredPosition(), {200, 200});
    Engine::PointerInput::Move(0, {1150, 200}); // 1.5 radii: half a radius along
    Step();
    // The pull is 150 units, or 1.5 radii. The half radius beyond the threshold shifts the
    // background by 50, from 200 to 250, and the direction stays limited to 1.
    KXTest::ExpectNear(dynamic->background->anchoredPosition(), {250, 200});
    KXTest::ExpectNear(dynamic->Direction(), {1, 0});
    Engine::PointerInput::Release(0, {1150, 200});
    Step();
    EXPECT_FALSE(dynamic->background->gameObject()->activeSelf());
    dynamic->SetMoveThreshold(-2);
    // A negative threshold is stored by its size, so -2 reads back as 2.
    EXPECT_FLOAT_EQ(dynamic->MoveThreshold(), 2);
}

TEST_F(JoystickTest, VariableJoystickSwitchesBehaviour) {
    auto* variable = Get<KX::VariableJoystick>("VariableStick");
    const Vector2 fixedAt = variable->fixedPosition;
    EXPECT_TRUE(variable->background->gameObject()->activeSelf());
    // Fixed: the press does not move the background.
    Drag(0, {{1300, 100}, {1400, 100}});
    KXTest::ExpectNear(variable->background->anchoredPosition(), fixedAt);
    EXPECT_TRUE(variable->background->gameObject()->activeSelf());

    // Switching the mode acts at once: the background disappears before any press, as a floating
    // stick shows it only while held.
    variable->SetMode(KX::JoystickType::Floating);
    EXPECT_FALSE(variable->background->gameObject()->activeSelf());
    // Its background is anchored at the area's centre: a press 100 left of and below it.
    Drag(0, {{1300, 100}, {1450, 100}}, false);
    KXTest::ExpectNear(variable->background->anchoredPosition(), {-100, -100});
    EXPECT_TRUE(variable->background->gameObject()->activeSelf());
    Lift();
    EXPECT_FALSE(variable->background->gameObject()->activeSelf());

    variable->SetMode(KX::JoystickType::Dynamic);
    Drag(0, {{1300, 100}, {1450, 100}}, false);
    // The press again puts the background at (-100, -100), and the 150-unit pull carries it 50 to
    // the right.
    KXTest::ExpectNear(variable->background->anchoredPosition(), {-50, -100});
    Lift();

    variable->SetMode(KX::JoystickType::Fixed);
    // Returning to Fixed undoes what the other modes did: the background is back at its remembered
    // position and visible without a press.
    KXTest::ExpectNear(variable->background->anchoredPosition(), fixedAt);
    EXPECT_TRUE(variable->background->gameObject()->activeSelf());
}

TEST_F(JoystickTest, AStickWithoutItsRectOrPartsIsSwitchedOffWithAWarning) {
    // The first object lacks a rectangle; the second has one but lacks the background and handle.
    // Each stick disables itself and logs one warning, hence two in total.
    const auto roots = Engine::SceneFile::LoadText(
        R"({"objects":[{"name":"Bare","components":[{"type":"FixedJoystick"}]},
                       {"name":"NoParts","rect":{},"components":[{"type":"DynamicJoystick"}]}]})",
        nullptr, "t");
    Step();
    EXPECT_FALSE(roots[0]->GetComponent<KX::FixedJoystick>()->enabled());
    EXPECT_FALSE(roots[1]->GetComponent<KX::DynamicJoystick>()->enabled());
    EXPECT_EQ(log().Messages(Engine::LogType::Warning).size(), 2u);
}
