/*
 * Plays pointer input against the demo screen's grid and checks the copies that a dragged item
 * creates. Pressing and moving makes one copy per pointer, stored in the item's dicDragItem under
 * the pointer id; the item itself stays in its slot. On release the target under the pointer is
 * told first, and then the copy is destroyed. Input takes effect at the next Step, so each check
 * follows one.
 */
#include <vector>

#include "framework/ui/DragItem.h"
#include "framework/ui/DropItem.h"
#include "framework/ui/FixedJoystick.h"
#include "framework/ui/InputDemoScreen.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/Image.h"
#include "support/ExpectNear.h"

using Engine::Vector2;
using Engine::Vector3;

namespace {

// The item of the first slot spans (1020, 620) to (1180, 780); the fourth slot (1220, 820) to (1420, 1020).
class DragDropTest : public UITest::InputDemoFixture {
protected:
    KX::DragItem* Item() { return Get<KX::DragItem>("Grid/Slot0/Item"); }
    Engine::GameObject* Copy(std::int32_t pointerId) {
        // Uses find, because operator[] would add an entry for an unknown pointer. An entry whose
        // copy has been destroyed also counts as no copy.
        const auto it = Item()->dicDragItem.find(pointerId);
        return it == Item()->dicDragItem.end() || !it->second ? nullptr : it->second->gameObject();
    }
    static Vector3 At(Engine::GameObject* go) { return go->transform()->position(); }
};

} // namespace

TEST_F(DragDropTest, TwoFingersDragTwoCopiesThatFollowTheirOwnFinger) {
    const Vector3 home = At(Item()->gameObject());
    int begins = 0, drags = 0, ends = 0;
    Item()->OnDragBeginEvent = [&](Engine::PointerEventData&) { ++begins; };
    Item()->OnDragEvent = [&](Engine::PointerEventData&) { ++drags; };
    Item()->OnDragEndEvent = [&](Engine::PointerEventData&) { ++ends; };
    Engine::PointerInput::Press(0, {1050, 650});
    Engine::PointerInput::Press(1, {1150, 750});
    Step();
    Engine::PointerInput::Move(0, {1300, 500});
    Engine::PointerInput::Move(1, {900, 950});
    Step();
    Engine::GameObject* first = Copy(0);
    Engine::GameObject* second = Copy(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name(), "Item(Clone)");
    EXPECT_EQ(first->transform()->parent(), Engine::GameObject::Find("Canvas")->transform());
    // The copy sits under the pointer, so if it blocked raycasts it would hide the slot meant to
    // receive the drop.
    EXPECT_FALSE(first->GetComponent<Engine::CanvasGroup>()->blocksRaycasts());
    // The copy goes to the pointer itself, without keeping the grab offset: the press was 50 units
    // left of and below the item's centre, yet the copy stands exactly at (1300, 500).
    KXTest::ExpectNear(At(first), {1300, 500, 0});
    KXTest::ExpectNear(At(second), {900, 950, 0});

    Engine::PointerInput::Move(1, {950, 900});
    Step();
    KXTest::ExpectNear(At(first), {1300, 500, 0});
    KXTest::ExpectNear(At(second), {950, 900, 0});
    KXTest::ExpectNear(At(Item()->gameObject()), home);

    // A Ref compares equal to null once its object is destroyed; the raw pointer would be left
    // dangling.
    const Engine::Ref<Engine::GameObject> firstRef(first);
    Engine::PointerInput::Release(0, {1300, 500});
    Step();
    EXPECT_EQ(firstRef, nullptr);
    EXPECT_EQ(Copy(0), nullptr);
    ASSERT_NE(Copy(1), nullptr);
    KXTest::ExpectNear(At(Copy(1)), {950, 900, 0});
    EXPECT_EQ(begins, 2);
    // Each pointer's first move both begins its drag and counts as a drag, which makes two. The
    // third comes from pointer 1's second move, while the resting pointer 0 adds none.
    EXPECT_EQ(drags, 3);
    EXPECT_EQ(ends, 1);
    KXTest::ExpectNear(At(Item()->gameObject()), home);
}

TEST_F(DragDropTest, ADropReachesTheTargetUnderTheCopyWhileTheCopyIsShown) {
    auto* target = Get<KX::DropItem>("Grid/Slot3");
    KX::DragItem* received = nullptr;
    bool copyShown = false;
    // The listener is handed the original item and not the copy. It looks at the copy during the
    // call, because the copy is gone once the release has been processed.
    target->DropEvent = [&](KX::DragItem* dragItem) {
        received = dragItem;
        copyShown = Copy(0) && Copy(0)->activeInHierarchy();
    };
    Drag(0, {{1100, 700}, {1200, 800}, {1320, 920}});
    EXPECT_EQ(received, Item());
    EXPECT_TRUE(copyShown);
    EXPECT_EQ(Copy(0), nullptr);
}

TEST_F(DragDropTest, ADropWithoutAListenerWarnsAndAnObjectWithoutDragItemPassesNone) {
    Drag(0, {{1100, 700}, {1320, 920}});
    EXPECT_TRUE(log().Contains("拖拽结束事件为null"));

    // The fixed stick is dragged, not a drag item, and released over a slot.
    auto* target = Get<KX::DropItem>("Grid/Slot3");
    bool called = false;
    // Starts as a real item, so the null checked at the end must have come from the call.
    KX::DragItem* received = Item();
    target->DropEvent = [&](KX::DragItem* dragItem) {
        called = true;
        received = dragItem;
    };
    Drag(0, {{200, 200}, {800, 600}, {1320, 920}});
    EXPECT_TRUE(called);
    EXPECT_EQ(received, nullptr);
}

TEST_F(DragDropTest, AnEndWithoutAStoredCopyCallsNothing) {
    int ends = 0;
    Item()->OnDragEndEvent = [&](Engine::PointerEventData&) { ++ends; };
    Engine::PointerEventData data;
    data.pointerId = 7;
    Item()->OnEndDrag(data);
    EXPECT_EQ(ends, 0);
    Drag(0, {{1100, 700}, {1300, 700}}, false);
    // Destroys the copy in mid-drag; the Step lets that take effect before the release. The end
    // handler then finds no live copy and does not call OnDragEndEvent.
    Engine::Object::Destroy(Copy(0));
    Step();
    Engine::PointerInput::Release(0, {1300, 700});
    Step();
    EXPECT_EQ(ends, 0);
}

TEST_F(DragDropTest, APositionThatCannotBeProjectedLeavesTheCopyInPlace) {
    // An item turned edge-on to the screen, with a face turned back towards it.
    auto* slot = Object("Grid/Slot3");
    auto* tilted = Engine::GameObject::Create<Engine::RectTransform>("Tilted", slot->transform());
    // Turned by 90 degrees, the item's plane contains the viewing direction, so a screen point has
    // no usable position on it. The face's -90 degrees cancel the turn and give the pointer
    // something to hit, and the drag goes to the DragItem on its parent.
    tilted->transform()->SetLocalEulerAngles({0, 90, 0});
    tilted->AddComponent<KX::DragItem>();
    auto* face = Engine::GameObject::Create<Engine::RectTransform>("Face", tilted->transform());
    face->transform()->SetLocalEulerAngles({0, -90, 0});
    face->AddComponent<Engine::Image>();
    Step();
    const Vector3 home = tilted->transform()->position();
    Drag(0, {{1320, 920}, {1400, 990}, {1000, 990}}, false);
    auto* drag = tilted->GetComponent<KX::DragItem>();
    // Checked before the lookup below, since operator[] would quietly insert an empty entry.
    ASSERT_EQ(drag->dicDragItem.count(0), 1u);
    KXTest::ExpectNear(drag->dicDragItem[0]->position(), home);
}

TEST_F(DragDropTest, AJoystickAndADragRunTogetherWithTwoPointers) {
    auto* stick = Get<KX::FixedJoystick>("FixedStick");
    auto* target = Get<KX::DropItem>("Grid/Slot3");
    KX::DragItem* dropped = nullptr;
    target->DropEvent = [&](KX::DragItem* dragItem) { dropped = dragItem; };
    int stickEnds = 0;
    stick->OnDragEnd = [&](Engine::PointerEventData&) { ++stickEnds; };

    Engine::PointerInput::Press(0, {200, 200});
    Engine::PointerInput::Press(1, {1100, 700});
    Step();
    const Vector2 stickPath[] = {{250, 200}, {200, 260}, {150, 200}, {200, 140}};
    const Vector2 dragPath[] = {{1150, 750}, {1200, 800}, {1260, 860}, {1320, 920}};
    for (int i = 0; i < 4; ++i) {
        // Both pointers move within the same frame, so neither may take over or drop the other's
        // events.
        Engine::PointerInput::Move(1, dragPath[i]);
        Engine::PointerInput::Move(0, stickPath[i]);
        Step();
        const Vector2 expected = (stickPath[i] - Vector2(200, 200)) / 100.0f;
        KXTest::ExpectNear(stick->Direction(), expected);
        ASSERT_NE(Copy(1), nullptr);
        KXTest::ExpectNear(At(Copy(1)), {dragPath[i].x, dragPath[i].y, 0});
    }
    Engine::PointerInput::Release(1, {1320, 920});
    Step();
    EXPECT_EQ(dropped, Item());
    EXPECT_EQ(Copy(1), nullptr);
    EXPECT_TRUE(stick->isDragging);
    // The stick still holds its last position: (200, 140) is 60 below the centre, or -0.6 of the
    // radius.
    KXTest::ExpectNear(stick->Direction(), {0, -0.6f});
    EXPECT_EQ(stickEnds, 0);

    Engine::PointerInput::Move(0, {300, 200});
    Step();
    KXTest::ExpectNear(stick->Direction(), {1, 0});
    Engine::PointerInput::Release(0, {300, 200});
    Step();
    EXPECT_EQ(stickEnds, 1);
    KXTest::ExpectNear(stick->Direction(), {0, 0});
}
