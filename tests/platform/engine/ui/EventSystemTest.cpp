/*
 * Drives the event system with simulated pointers and compares the event names that recorder
 * components collect. PointerInput calls only queue input, and the following Step() hit-tests it
 * and delivers the events, so expectations come after a step. The fixture puts a small square over
 * a larger one on the same canvas, and a test picks its target by choosing a point inside both or
 * inside the larger one alone. Later tests add further canvases, a camera and several pointers at
 * once.
 */
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "support/EngineFixture.h"
#include "support/UITestScene.h"

using namespace Engine;
using Events = std::vector<std::string>;

class EventSystemTest : public KXTest::EngineFixture {
protected:
    // Front is created after back on the same canvas, so it lies on top. It covers 100 to 200 on
    // both axes and back covers 0 to 400: (150, 150) is inside both and front wins, while (50, 50)
    // is inside back alone.
    void SetUp() override {
        canvas = UITest::MakeCanvas();
        Step();
        back = UITest::MakeRect("Back", canvas, 0, 0, 400, 400);
        back->AddComponent<Image>();
        backEvents = back->AddComponent<UITest::Recorder>();
        front = UITest::MakeRect("Front", canvas, 100, 100, 100, 100);
        front->AddComponent<Image>();
        frontEvents = front->AddComponent<UITest::Recorder>();
    }

    GameObject* canvas = nullptr;
    GameObject* back = nullptr;
    GameObject* front = nullptr;
    UITest::Recorder* backEvents = nullptr;
    UITest::Recorder* frontEvents = nullptr;
};

TEST_F(EventSystemTest, APressAndReleaseClicksTheTopmostGraphicAtTheNextFrame) {
    PointerInput::Click(0, {150, 150});
    EXPECT_TRUE(frontEvents->events.empty());
    Step();
    EXPECT_EQ(frontEvents->events, (Events{"enter", "down", "up", "click", "exit"}));
    // Back lies under the same point, yet the topmost hit takes the events and nothing reaches the
    // graphic below it.
    EXPECT_TRUE(backEvents->events.empty());
    PointerInput::Click(0, {50, 50});
    Step();
    EXPECT_EQ(backEvents->events, (Events{"enter", "down", "up", "click", "exit"}));
}

TEST_F(EventSystemTest, HitTestsSkipNonTargetsAndObjectsBelowAGroupThatLetsHitsThrough) {
    // With the upper image no longer a target, the same point falls through to back, whose five
    // events are enter, down, up, click and exit.
    front->GetComponent<Image>()->SetRaycastTarget(false);
    PointerInput::Click(0, {150, 150});
    Step();
    EXPECT_EQ(backEvents->events.size(), 5u);
    EXPECT_TRUE(frontEvents->events.empty());

    front->GetComponent<Image>()->SetRaycastTarget(true);
    auto* group = front->AddComponent<CanvasGroup>();
    // The image is a target again, so it is the group alone that lets the hit through here.
    group->SetBlocksRaycasts(false);
    backEvents->events.clear();
    PointerInput::Click(0, {150, 150});
    Step();
    EXPECT_EQ(backEvents->events.size(), 5u);
    EXPECT_TRUE(frontEvents->events.empty());

    // Blocking is restored before the object is switched off, so the inactive object is the one
    // reason left for the hit to reach back.
    group->SetBlocksRaycasts(true);
    front->SetActive(false);
    backEvents->events.clear();
    PointerInput::Click(0, {150, 150});
    Step();
    EXPECT_EQ(backEvents->events.size(), 5u);
}

TEST_F(EventSystemTest, AnObjectWithoutHandlersPassesTheEventToItsParent) {
    // The label has a graphic to be hit but no recorder, so the events climb to front, the nearest
    // ancestor that handles them.
    auto* label = UITest::MakeRect("Label", front, 0, 0, 50, 50);
    label->AddComponent<Image>();
    PointerInput::Click(0, {110, 110});
    Step();
    EXPECT_EQ(frontEvents->events, (Events{"enter", "down", "up", "click", "exit"}));
}

TEST_F(EventSystemTest, ReleasingElsewhereIsNoClickAndADragPastTheThresholdDropsOnTheTarget) {
    PointerInput::Press(0, {150, 150});
    Step();
    // Four pixels from the press is still within the drag threshold, so no begin event appears
    // yet.
    PointerInput::Move(0, {154, 150});
    Step();
    EXPECT_EQ(frontEvents->events, (Events{"enter", "down"}));
    // Move and release are queued for one frame and handled in order. The pointer is now about 141
    // pixels from the press, so the drag begins, moves and ends within a single step. The release
    // is over back, which gets a drop, and front gets an up but no click.
    PointerInput::Move(0, {50, 50});
    PointerInput::Release(0, {50, 50});
    Step();
    EXPECT_EQ(frontEvents->events, (Events{"enter", "down", "exit", "begin", "drag", "up", "end"}));
    EXPECT_EQ(backEvents->events, (Events{"enter", "drop", "exit"}));
    // The drop target is told which object was dragged, not which one lay under the pointer.
    EXPECT_EQ(backEvents->dropped.get(), front);
}

TEST_F(EventSystemTest, AMousePointerHoversInAndOut) {
    PointerInput::Move(-1, {150, 150});
    Step();
    // This move stays inside front and must not raise a second enter. The next one leaves it for
    // back.
    PointerInput::Move(-1, {160, 160});
    PointerInput::Move(-1, {50, 50});
    Step();
    EXPECT_EQ(frontEvents->events, (Events{"enter", "exit"}));
    // Nothing was pressed or released, so the mouse pointer stays over back without an exit. A
    // touch pointer gets its exit on release instead.
    EXPECT_EQ(backEvents->events, (Events{"enter"}));
    EXPECT_TRUE(EventSystem::current()->IsPointerOverGameObject(-1));
}

TEST_F(EventSystemTest, InputGoesNowhereWhileTheEventSystemIsOff) {
    EventSystem::current()->gameObject()->SetActive(false);
    // This click reaches front in the first test, so the empty list comes from the inactive event
    // system.
    PointerInput::Click(0, {150, 150});
    Step();
    EXPECT_TRUE(frontEvents->events.empty());
}

TEST_F(EventSystemTest, ACanvasWithAHigherSortingOrderIsHitFirst) {
    auto* top = UITest::MakeCanvas("Top");
    top->GetComponent<Canvas>()->SetSortingOrder(5);
    // The cover spans the whole screen, so it also lies over front, and the sorting order of 5
    // puts it first in the hit test.
    auto* cover = UITest::MakeRect("Cover", top, 0, 0, 1920, 1080);
    cover->AddComponent<Image>();
    auto* coverEvents = cover->AddComponent<UITest::Recorder>();
    Step();
    PointerInput::Click(0, {150, 150});
    Step();
    EXPECT_EQ(coverEvents->events.size(), 5u);
    EXPECT_TRUE(frontEvents->events.empty());
}

TEST_F(EventSystemTest, ACanvasSeenThroughACameraIsHitThroughThatCamera) {
    canvas->SetActive(false);
    auto* eye = GameObject::Create("Main Camera")->AddComponent<Camera>();
    eye->transform()->SetPosition({0, 0, -10});
    auto* world = UITest::MakeCanvas("CameraCanvas");
    world->GetComponent<Canvas>()->SetRenderMode(RenderMode::ScreenSpaceCamera);
    world->GetComponent<Canvas>()->SetWorldCamera(eye);
    // A 200 x 200 canvas-unit square in the middle of the screen.
    auto* middle = GameObject::Create<RectTransform>("Middle", world->transform());
    static_cast<RectTransform*>(middle->transform())->SetSizeDelta({200, 200});
    middle->AddComponent<Image>();
    auto* events = middle->AddComponent<UITest::Recorder>();
    Step();
    // At one unit per pixel the square spans 860 to 1060 across and 440 to 640 up. The first
    // click, at (1050, 450), is 10 pixels inside the corner; the second, at (1070, 540), is 10
    // pixels past the right edge. One set of five events shows that just the first one hit.
    PointerInput::Click(0, {960 + 90, 540 - 90});
    PointerInput::Click(0, {960 + 110, 540});
    Step();
    EXPECT_EQ(events->events, (Events{"enter", "down", "up", "click", "exit"}));
    // Once a touch is released and its frame handled, the pointer's data is gone and the lookup
    // gives null.
    const PointerEventData* none = EventSystem::current()->GetPointer(0);
    EXPECT_EQ(none, nullptr);
}

namespace {
// Remembers where each pointer was on every drag event it delivered.
class DragTrail : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    // Begin and drag both append here, so the first movement past the threshold leaves two equal
    // entries. The position is where the pointer is now, not where it was pressed.
    std::vector<std::pair<std::int32_t, Vector2>> trail;
    std::vector<std::int32_t> ended;
    void OnBeginDrag(PointerEventData& data) override { trail.emplace_back(data.pointerId, data.position); }
    void OnDrag(PointerEventData& data) override { trail.emplace_back(data.pointerId, data.position); }
    void OnEndDrag(PointerEventData& data) override { ended.push_back(data.pointerId); }
};
} // namespace

TEST_F(EventSystemTest, SeveralPointersDragAtOnceEachWithItsOwnState) {
    auto* backTrail = back->AddComponent<DragTrail>();
    auto* frontTrail = front->AddComponent<DragTrail>();
    // (20, 20) is outside front, so pointer 0 drags back while pointer 1 drags front.
    PointerInput::Press(0, {20, 20});
    PointerInput::Press(1, {150, 150});
    Step();
    PointerInput::Move(0, {40, 20});
    PointerInput::Move(1, {150, 180});
    Step();
    // Pointer 1 is released where it already was, which ends its drag without a further entry,
    // while pointer 0 goes on and adds (60, 20).
    PointerInput::Release(1, {150, 180});
    PointerInput::Move(0, {60, 20});
    Step();
    using Trail = std::vector<std::pair<std::int32_t, Vector2>>;
    EXPECT_EQ(backTrail->trail, (Trail{{0, {40, 20}}, {0, {40, 20}}, {0, {60, 20}}}));
    EXPECT_EQ(frontTrail->trail, (Trail{{1, {150, 180}}, {1, {150, 180}}}));
    EXPECT_EQ(frontTrail->ended, (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(backTrail->ended.empty());
    // The assertion stops the test on null, because the next line dereferences the pointer.
    ASSERT_NE(EventSystem::current()->GetPointer(0), nullptr);
    EXPECT_TRUE(EventSystem::current()->GetPointer(0)->dragging);
    EXPECT_EQ(EventSystem::current()->GetPointer(1), nullptr);
}
