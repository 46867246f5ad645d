/*
 * Checks the list view in its flow layout, where items of differing sizes are placed one after
 * another and wrap at the view's edge. A test builds a list with MakeListview, calls InitListview
 * without the third argument to get this implementation, adds templates and reads positions
 * straight from the item and content rectangles. No frame is stepped, so the expected values are
 * what the calls themselves leave behind, before the scroll view can adjust them. The order of
 * hooks is read from the ItemHooks log, which all items share and the fixture's constructor
 * empties.
 */
#include <string>
#include <vector>

#include "framework/ui/ListviewScreen.h"
#include "framework/ui/UIListviewNormal.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "support/ExpectNear.h"

using Engine::Vector2;
using KX::ListviewArrangement;

namespace {

class ListviewNormalTest : public UITest::ListviewFixture {
protected:
    // The cast is unchecked and wrong for a list initialised as recycling, so InitListview must
    // have run without `true`.
    UIListviewNormal& Normal(KX::UIListview* listview) {
        return *static_cast<UIListviewNormal*>(listview->implementation());
    }
    static Vector2 At(const std::shared_ptr<KX::UIListviewItem>& item) {
        return item->rectTrans->anchoredPosition();
    }
    static Vector2 ContentPos(KX::UIListview* listview) { return listview->content->anchoredPosition(); }
    static Vector2 ContentSize(KX::UIListview* listview) { return listview->content->sizeDelta(); }
};

// One layout: the sizes to add, the position expected right after each add, and the content size
// after the last. `items` and `positions` are read with the same index, so they need equal
// lengths.
struct FlowCase {
    const char* name;
    ListviewArrangement arrangement;
    Vector2 view;
    std::vector<Vector2> items;
    std::vector<Vector2> positions;
    Vector2 contentSize;
};

} // namespace

// With spacing 10, an item stays in the row only if its far edge lies below the view's length.
// After two items of 100 the next starts at 220: 70 ends at 290 and stays, 80 ends at exactly 300
// and wraps. A new row starts under the lowest edge plus the spacing, 80 + 10 = 90 in the taller
// case. A horizontal list fills columns downwards by the same rule: items of 40 at 0 and 50 end at
// 90, so the third opens a column at x 60.
TEST_F(ListviewNormalTest, FlowLayoutWrapsWhenTheNextItemDoesNotFitStrictly) {
    const std::vector<FlowCase> cases{
        {"three 100-wide",
         ListviewArrangement::Vertical,
         {300, 100},
         {{100, 50}, {100, 50}, {100, 50}},
         {{0, 0}, {110, 0}, {0, -60}},
         {300, 110}},
        {"70 joins row 1",
         ListviewArrangement::Vertical,
         {300, 100},
         {{100, 50}, {100, 50}, {70, 50}},
         {{0, 0}, {110, 0}, {220, 0}},
         {300, 100}},
        {"80 does not",
         ListviewArrangement::Vertical,
         {300, 100},
         {{100, 50}, {100, 50}, {80, 50}},
         {{0, 0}, {110, 0}, {0, -60}},
         {300, 110}},
        {"taller row starts under the lowest edge",
         ListviewArrangement::Vertical,
         {300, 100},
         {{100, 80}, {100, 50}, {100, 50}, {100, 50}},
         {{0, 0}, {110, 0}, {0, -90}, {110, -90}},
         {300, 140}},
        {"horizontal columns",
         ListviewArrangement::Horizontal,
         {300, 100},
         {{50, 40}, {50, 40}, {50, 40}},
         {{0, 0}, {0, -50}, {60, 0}},
         {300, 100}},
        {"horizontal wide content",
         ListviewArrangement::Horizontal,
         {300, 100},
         {{200, 90}, {200, 90}},
         {{0, 0}, {210, 0}},
         {410, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* listview = MakeListview(c.view, c.arrangement);
        listview->InitListview(listview->gameObject(), MakeCell());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            auto* tpl = MakeTemplate("T" + std::to_string(i), c.items[i].x, c.items[i].y);
            auto item = listview->AddItem(tpl);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->Index(), static_cast<int>(i));
            EXPECT_EQ(item->listview.get(), listview);
            KXTest::ExpectNear(At(item), c.positions[i]);
        }
        // The content is at least as large as the view: a single row of 50 leaves it at 100, two
        // rows give 60 + 50 = 110, and two wide columns give 210 + 200 = 410.
        KXTest::ExpectNear(ContentSize(listview), c.contentSize);
    }
}

TEST_F(ListviewNormalTest, ItemsAreContentChildrenInOrderAnchoredAtTheirTopLeft) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell());
    EXPECT_FLOAT_EQ(Normal(listview).ContentLength(), 300.0f);
    auto* tpl = MakeTemplate("Cell", 100, 50);
    auto first = listview->AddItem(tpl);
    auto second = listview->AddItem(tpl);
    EXPECT_EQ(first->rectTrans->parent(), listview->content.get());
    EXPECT_EQ(second->rectTrans->GetSiblingIndex(), 1u);
    // The template is inactive, so the list has to switch the copy on.
    EXPECT_TRUE(second->rectTrans->gameObject()->activeSelf());
    // With the pivot at the top left, the anchored position is the item's top-left corner, which
    // the expected positions here rely on.
    KXTest::ExpectNear(second->rectTrans->pivot(), Vector2(0, 1));
    EXPECT_EQ(second->rectTrans->gameObject()->name(), "Cell");
    // The controller is bound to its own object's controls.
    auto* cell = static_cast<UITest::CellItem*>(second.get());
    ASSERT_TRUE(cell->badge);
    // The template has a "Badge" as well; checking the parent tells a binding to the copy from one
    // to the template.
    EXPECT_EQ(cell->badge->transform()->parent(), second->rectTrans.get());
    EXPECT_EQ(listview->AllItems().size(), 2u);
}

TEST_F(ListviewNormalTest, RemovalKeepsTheGapUntilRePosition) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell());
    auto* tpl = MakeTemplate("Cell", 100, 50);
    auto a = listview->AddItem(tpl);
    auto b = listview->AddItem(tpl);
    auto c = listview->AddItem(tpl);

    // Later items move up in index at once but not in place: c becomes 1 while it stays at y -60,
    // and the content keeps its 110.
    listview->RemoveItem(1);
    ASSERT_EQ(listview->AllItems().size(), 2u);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(c->Index(), 1);
    KXTest::ExpectNear(At(a), {0, 0});
    KXTest::ExpectNear(At(c), {0, -60});
    KXTest::ExpectNear(ContentSize(listview), {300, 110});
    // The removed object is switched off rather than destroyed, ready for reuse.
    EXPECT_FALSE(b->rectTrans->gameObject()->activeSelf());

    // Lays the items out again from the start: c now fits behind a at x 110, and one row of 50
    // brings the content back to the view's 100.
    listview->RePosition();
    KXTest::ExpectNear(At(c), {110, 0});
    KXTest::ExpectNear(ContentSize(listview), {300, 100});

    listview->RemoveItem(c.get());
    // Only a is left, at index 0, so 5 and -1 are out of range and ignored.
    listview->RemoveItem(5);
    listview->RemoveItem(-1);
    EXPECT_EQ(listview->AllItems().size(), 1u);
}

TEST_F(ListviewNormalTest, PoolReusesAnItemWithoutOnInitAndCloneNamesShareThePool) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell());
    auto* cell = MakeTemplate("Cell", 100, 50);
    auto first = listview->AddItem(cell);
    listview->RemoveItem(0);
    auto again = listview->AddItem(cell);
    EXPECT_EQ(again, first);
    // OnInit sees index -1 because it runs before an index is assigned. It runs once per object,
    // while OnAdd and OnRemove mark each stay in the list, so state that belongs to one stay has
    // to be set up in OnAdd.
    EXPECT_EQ(UITest::ItemHooks(),
              (std::vector<std::string>{"OnInit:-1", "OnAdd:0", "OnRemove:0", "OnAdd:0"}));

    listview->RemoveAll();
    auto* cloneNamed = MakeTemplate("Cell(Clone)", 100, 50);
    // The pool is looked up by the name without "(Clone)", so an object made from "Cell" also
    // serves this template. Templates whose names differ just in that suffix must therefore be
    // interchangeable.
    EXPECT_EQ(listview->AddItem(cloneNamed), first);
    // An empty pool clones the template given, whatever its name.
    auto fresh = listview->AddItem(cloneNamed);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(fresh->rectTrans->gameObject()->name(), "Cell");
    int inits = 0;
    // A match at position 0 means the hook starts with "OnInit". The two counted belong to `first`
    // and `fresh`; the reuses in between add none.
    for (const auto& hook : UITest::ItemHooks())
        inits += hook.rfind("OnInit", 0) == 0;
    EXPECT_EQ(inits, 2);
}

TEST_F(ListviewNormalTest, CustomMakerWinsOverTheListsMaker) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    // A null maker is accepted: the list then supplies an item itself, which is not a CellItem.
    listview->InitListview(listview->gameObject(), nullptr);
    auto plain = listview->AddItem(MakeTemplate("A", 100, 50));
    EXPECT_EQ(dynamic_cast<UITest::CellItem*>(plain.get()), nullptr);
    auto custom = listview->AddItem(MakeTemplate("B", 100, 50), MakeCell());
    EXPECT_NE(dynamic_cast<UITest::CellItem*>(custom.get()), nullptr);
}

TEST_F(ListviewNormalTest, SetViewPositionClampsItsFraction) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell());
    // As wide as the view, so each item takes a row: 10 x 90 + 9 x 10 = 990.
    auto* tpl = MakeTemplate("Cell", 300, 90);
    for (int i = 0; i < 10; ++i)
        listview->AddItem(tpl);
    const float height = ContentSize(listview).y;
    ASSERT_FLOAT_EQ(height, 990.0f);
    // The position is fraction x content height - view height - 1, so 0.5 gives 394. A negative
    // result, such as 0.05 x 990 - 101 = -51.5, becomes 0.01, and fractions from 1 upwards count
    // as 0.99999. The recycling list multiplies the fraction by content height less view height
    // instead, so the same fraction lands elsewhere there.
    const struct {
        float percent;
        float y;
    } cases[] = {{0.0f, 0.01f},
                 {-1.0f, 0.01f},
                 {0.05f, 0.01f},
                 {0.5f, 0.5f * 990 - 100 - 1},
                 {2.0f, 0.99999f * 990 - 100 - 1},
                 {1.0f, 0.99999f * 990 - 100 - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        listview->SetViewPosition(c.percent);
        EXPECT_NEAR(ContentPos(listview).y, c.y, 1e-3f);
    }
}

TEST_F(ListviewNormalTest, SetItemToCenterScrollsVerticalListsOnlyForLowItemsAndHorizontalOnesAlways) {
    auto* vertical = MakeListview({300, 100}, ListviewArrangement::Vertical);
    vertical->InitListview(vertical->gameObject(), MakeCell());
    auto* row = MakeTemplate("Row", 300, 20);
    for (int i = 0; i < 6; ++i)
        vertical->AddItem(row);
    vertical->SetItemToCenter(1); // y -30: above 100 / 2 - 20 / 2 = 40
    KXTest::ExpectNear(ContentPos(vertical), {0, 0});
    // 120 lies 80 beyond the threshold of 40, and the content moves by that 80. Six rows are 170
    // high, so this is past the 170 - 100 = 70 where the bottom edges meet: the call applies no
    // lower limit.
    vertical->SetItemToCenter(4); // y -120
    KXTest::ExpectNear(ContentPos(vertical), {0, 80});
    // The last index is 5, so 6 changes nothing.
    vertical->SetItemToCenter(6);
    KXTest::ExpectNear(ContentPos(vertical), {0, 80});

    auto* horizontal = MakeListview({300, 100}, ListviewArrangement::Horizontal);
    horizontal->InitListview(horizontal->gameObject(), MakeCell());
    auto* column = MakeTemplate("Column", 40, 100);
    for (int i = 0; i < 6; ++i)
        horizontal->AddItem(column);
    // 300 / 2 - 40 / 2 - 0 = 130: the first column is centred even though this pulls the content
    // off the left edge. Item 5 gives 130 - 250 = -120.
    horizontal->SetItemToCenter(0);
    KXTest::ExpectNear(ContentPos(horizontal), {130, 0});
    horizontal->SetItemToCenter(5); // x 250
    KXTest::ExpectNear(ContentPos(horizontal), {-120, 0});
}

TEST_F(ListviewNormalTest, SetCenterAndContentResets) {
    auto* vertical = MakeListview({300, 100}, ListviewArrangement::Vertical);
    vertical->InitListview(vertical->gameObject(), MakeCell());
    vertical->AddItem(MakeTemplate("Row", 300, 40));
    vertical->SetCenter(); // -100 / 2 - (-40) / 2
    KXTest::ExpectNear(ContentPos(vertical), {0, -30});
    vertical->ResetContent();
    KXTest::ExpectNear(ContentPos(vertical), {0, 0});
    // Sets the height alone; the width stays 300.
    vertical->SetContentHeight(500);
    KXTest::ExpectNear(ContentSize(vertical), {300, 500});
    vertical->content->SetAnchoredPosition({0, 120});
    // Given a speed and an offset first, so the reset has something to clear. If the velocity
    // survived, the scroll view would carry the content away from zero in the next frame.
    vertical->scroll->SetVelocity({0, 300});
    vertical->ResetContentPos2Zero();
    KXTest::ExpectNear(vertical->scroll->velocity(), {0, 0});
    KXTest::ExpectNear(ContentSize(vertical), {0, 0});
    KXTest::ExpectNear(ContentPos(vertical), {0, 0});
    vertical->DisableScroll();
    EXPECT_FALSE(vertical->scroll->horizontal());
    EXPECT_FALSE(vertical->scroll->vertical());

    auto* horizontal = MakeListview({300, 100}, ListviewArrangement::Horizontal);
    horizontal->InitListview(horizontal->gameObject(), MakeCell());
    horizontal->AddItem(MakeTemplate("Column", 100, 100));
    // Uses the width here: 300 / 2 - 100 / 2 = 100.
    horizontal->SetCenter();
    KXTest::ExpectNear(ContentPos(horizontal), {100, 0});
}

TEST_F(ListviewNormalTest, SelectCancelsTheSelectionFirstAndRemoveAllClearsIt) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell());
    auto* tpl = MakeTemplate("Cell", 100, 50);
    auto a = listview->AddItem(tpl);
    auto b = listview->AddItem(tpl);
    UITest::ItemHooks().clear();
    a->Select();
    b->Select();
    // Selecting the selected item again is not skipped: it is cancelled and selected anew, so both
    // hooks must tolerate a repeat.
    b->Select();
    EXPECT_EQ(UITest::ItemHooks(), (std::vector<std::string>{"OnSelect:0", "OnCancel:0", "OnSelect:1",
                                                             "OnCancel:1", "OnSelect:1"}));
    EXPECT_EQ(listview->nowSelectItem, b);
    UITest::ItemHooks().clear();
    // The selection is cancelled first, while its item still has index 1; the items then leave
    // from last to first, so no remaining index shifts.
    listview->RemoveAll();
    EXPECT_EQ(listview->nowSelectItem, nullptr);
    EXPECT_EQ(UITest::ItemHooks(), (std::vector<std::string>{"OnCancel:1", "OnRemove:1", "OnRemove:0"}));
    EXPECT_TRUE(listview->AllItems().empty());
}

TEST_F(ListviewNormalTest, InitAddsCanvasAndHitTesterOnlyWhenMissing) {
    auto* listview = MakeListview({300, 100}, ListviewArrangement::Vertical);
    // MakeListview has already called Init, so this is the second call, the one that would add
    // duplicates if it did not look for existing components.
    listview->Init();
    EXPECT_EQ(listview->gameObject()->GetComponents<Engine::Canvas>().size(), 1u);
    EXPECT_EQ(listview->gameObject()->GetComponents<Engine::GraphicRaycaster>().size(), 1u);
    EXPECT_NE(listview->scroll, nullptr);
    EXPECT_EQ(listview->content->gameObject()->name(), "Content");
}
