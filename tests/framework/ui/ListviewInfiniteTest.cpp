/*
 * Checks the recycling list view, where a few item objects serve a much longer run of entries.
 * MakeGrid builds the list, routes the fill callback into `updates` and adds the entries; a test
 * then moves the content and compares the entries on show, the refills and the content size with
 * numbers worked out by hand. A move through ScrollTo takes effect in the frame it steps, while
 * SetViewPosition, SetItemToCenter and RePosition are checked with no frame in between. `updates`
 * keeps growing, so a test clears it before the move it wants to measure.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/ui/ListviewScreen.h"
#include "framework/ui/UIListviewInfinite.h"
#include "platform/base/Errors.h"
#include "support/ExpectNear.h"

using Engine::Vector2;
using KX::ListviewArrangement;

namespace {

class ListviewInfiniteTest : public UITest::ListviewFixture {
protected:
    // The 400 x 300 list of 180 x 90 cells with spacing (10, 10), filled with `count` entries.
    KX::UIListview* MakeGrid(int count, ListviewArrangement arrangement = ListviewArrangement::Vertical,
                             Vector2 view = {400, 300}) {
        auto* listview = MakeListview(view, arrangement);
        // Set before the first AddItem, because an entry that gets an object is filled during the
        // add; set later, the callback would miss entries 0 to 7.
        listview->onUpdateItem = [this](KX::UIListviewItem*, std::int32_t dataIndex) {
            updates.push_back(dataIndex);
        };
        listview->InitListview(listview->gameObject(), MakeCell(), true);
        cell = MakeTemplate("Cell", 180, 90);
        for (int i = 0; i < count; ++i)
            listview->AddItem(cell);
        return listview;
    }
    // The cast is unchecked: it holds only after InitListview got `true` as its third argument,
    // which selects the recycling implementation.
    static UIListviewInfinite& Infinite(KX::UIListview* listview) {
        return *static_cast<UIListviewInfinite*>(listview->implementation());
    }
    // Sorted so that it does not matter which object took which entry, and a vector rather than a
    // set so that an entry shown twice fails the comparison.
    static std::vector<int> Shown(KX::UIListview* listview) {
        std::vector<int> shown;
        for (const auto& item : listview->AllItems())
            shown.push_back(item->Index());
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }
    // Moves the content and lets the scroll view report it, as a frame does.
    void ScrollTo(KX::UIListview* listview, Vector2 position) {
        listview->content->SetAnchoredPosition(position);
        Step();
    }

    Engine::GameObject* cell = nullptr;
    std::vector<int> updates;
};

} // namespace

// The pitch is 180 + 10 = 190 across and 90 + 10 = 100 down. Two cells fit in 400; three lines
// fill 300 and a fourth covers positions between two lines, so 4 x 2 = 8 objects exist.
TEST_F(ListviewInfiniteTest, MeasuresLinesAndPlacesEntriesWithTheMargins) {
    auto* listview = MakeGrid(8);
    const auto& list = Infinite(listview);
    EXPECT_EQ(list.MaxViewCount(), 4);
    EXPECT_EQ(list.PerLineNum(), 2);
    EXPECT_EQ(list.MaxReuseItemNum(), 8);
    EXPECT_EQ(list.NowReuseItemNum(), 8);
    const auto& items = listview->AllItems();
    ASSERT_EQ(items.size(), 8u);
    KXTest::ExpectNear(items[5]->rectTrans->anchoredPosition(), {191, -202});
    KXTest::ExpectNear(items[0]->rectTrans->anchoredPosition(), {1, -2});
    EXPECT_FALSE(cell->activeSelf());
    EXPECT_EQ(items[5]->rectTrans->gameObject()->name(), "Cell");
    EXPECT_EQ(items[5]->listview.get(), listview);
    EXPECT_EQ(updates, Range(0, 7));
}

TEST_F(ListviewInfiniteTest, TwentyAddsGiveEightItemsAndCountTwenty) {
    auto* listview = MakeListview({400, 300}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell(), true);
    auto* tpl = MakeTemplate("Cell", 180, 90);
    int withItem = 0;
    for (int i = 0; i < 20; ++i) {
        auto item = listview->AddItem(tpl);
        // From the ninth add on there is no object to hand out: AddItem returns null and just
        // raises the data count, so a caller has to check the result.
        EXPECT_EQ(item != nullptr, i < 8) << i;
        withItem += item != nullptr;
    }
    EXPECT_EQ(withItem, 8);
    EXPECT_EQ(Infinite(listview).NowDataCount(), 20);
    EXPECT_EQ(Infinite(listview).NowReuseItemNum(), 8);
}

TEST_F(ListviewInfiniteTest, WindowFollowsTheScrollPositionUpToTheLastPage) {
    auto* listview = MakeGrid(25);
    // 25 entries make 13 lines, the last one half full: 13 x 90 + 12 x 10 = 1290.
    KXTest::ExpectNear(listview->content->sizeDelta(), {400, 1290});
    Step();
    updates.clear();

    ScrollTo(listview, {0, 250});
    EXPECT_EQ(Infinite(listview).CurScrollPerLineIndex(), 2);
    EXPECT_EQ(Shown(listview), Range(4, 11));
    // The window went from 0-7 to 4-11. Entries 4 to 7 keep their objects and are not filled
    // again.
    EXPECT_EQ(updates, Range(8, 11));

    updates.clear();
    ScrollTo(listview, {0, 990}); // the bottom: normalised y 0
    EXPECT_EQ(Infinite(listview).CurScrollPerLineIndex(), 9);
    EXPECT_EQ(Shown(listview), Range(18, 24));
    EXPECT_EQ(Infinite(listview).NowReuseItemNum(), 8);

    updates.clear();
    ScrollTo(listview, {0, 0}); // back to the top: normalised y 1
    EXPECT_EQ(Shown(listview), Range(0, 7));
    // The windows 18-24 and 0-7 share no entry, so all eight are filled, in ascending order.
    EXPECT_EQ(updates, Range(0, 7));
    updates.clear();
    ScrollTo(listview, {0, 60}); // still line 0: nothing new
    EXPECT_TRUE(updates.empty());
}

// 395 + 10 = 405 does not fit in 400 even once, yet the count per line is held at one, leaving 4
// lines x 1 object.
TEST_F(ListviewInfiniteTest, PerLineNumIsOneForATemplateWiderThanTheView) {
    auto* listview = MakeListview({400, 300}, ListviewArrangement::Vertical);
    listview->InitListview(listview->gameObject(), MakeCell(), true);
    listview->AddItem(MakeTemplate("Wide", 395, 90));
    EXPECT_EQ(Infinite(listview).PerLineNum(), 1);
    EXPECT_EQ(Infinite(listview).MaxReuseItemNum(), 4);
}

// What counts is size plus spacing along the scroll direction: 0 + 0 in height, then 0 + 0 in
// width, where the vertical spacing of 10 does not help. The error comes from AddItem, as the cell
// size is unknown until a template arrives.
TEST_F(ListviewInfiniteTest, ZeroPitchIsAnArgumentError) {
    auto* listview = MakeListview({400, 300}, ListviewArrangement::Vertical, {0, 0});
    listview->InitListview(listview->gameObject(), MakeCell(), true);
    EXPECT_THROW(listview->AddItem(MakeTemplate("Flat", 180, 0)), Base::ArgumentException);
    auto* across = MakeListview({400, 300}, ListviewArrangement::Horizontal, {0, 10});
    across->InitListview(across->gameObject(), MakeCell(), true);
    EXPECT_THROW(across->AddItem(MakeTemplate("Thin", 0, 90)), Base::ArgumentException);
}

TEST_F(ListviewInfiniteTest, SetDataCountShrinksTheContentAtOnceAndKeepsItemsInsideTheWindow) {
    auto* listview = MakeGrid(25);
    Infinite(listview).SetDataCount(5);
    // Five entries make three lines: 3 x 90 + 2 x 10 = 290, now shorter than the view.
    KXTest::ExpectNear(listview->content->sizeDelta(), {400, 290});
    EXPECT_EQ(Shown(listview), Range(0, 7));
    // Entries 5 to 7 are gone from the data but still inside the window of line 0.
    listview->SetViewPosition(0.5f);
    EXPECT_EQ(Shown(listview), Range(0, 7));
    Infinite(listview).SetDataCount(30);
    ScrollTo(listview, {0, 400});
    EXPECT_EQ(Shown(listview), Range(8, 15));
}

TEST_F(ListviewInfiniteTest, FewEntriesIgnoreABottomReport) {
    auto* listview = MakeGrid(3);
    Step();
    ScrollTo(listview, {0, 40}); // content shorter than the view: normalised y 0
    EXPECT_EQ(Shown(listview), Range(0, 2));
    // Two lines are fewer than the four of a window, so there is no last page to go to; the index
    // still being -1 shows that the report moved nothing.
    EXPECT_EQ(Infinite(listview).CurScrollPerLineIndex(), -1);
}

TEST_F(ListviewInfiniteTest, RemoveAllKeepsTheObjectsAndTheFirstTemplate) {
    auto* listview = MakeGrid(10);
    UITest::ItemHooks().clear();
    listview->RemoveAll();
    // One OnRemove per live object, not per entry: 8 rather than 10.
    EXPECT_EQ(UITest::ItemHooks().size(), 8u);
    EXPECT_TRUE(listview->AllItems().empty());
    EXPECT_EQ(Infinite(listview).NowDataCount(), 0);
    auto again = listview->AddItem(MakeTemplate("Other", 50, 50));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->rectTrans->gameObject()->name(), "Cell");
    KXTest::ExpectNear(again->rectTrans->rect().size(), {180, 90});
    EXPECT_EQ(Infinite(listview).NowReuseItemNum(), 8);
}

TEST_F(ListviewInfiniteTest, SetViewPositionRefreshesFromTheNewLine) {
    auto* listview = MakeGrid(25);
    listview->SetViewPosition(0.5f); // 0.5 x (1290 - 300) - 1 = 494
    EXPECT_NEAR(listview->content->anchoredPosition().y, 494.0f, 1e-3f);
    EXPECT_EQ(Shown(listview), Range(8, 15));
    listview->RePosition();
    EXPECT_NEAR(listview->content->anchoredPosition().y, 0.01f, 1e-4f);
    EXPECT_EQ(Shown(listview), Range(0, 7));
}

TEST_F(ListviewInfiniteTest, SetItemToCenterOnAHorizontalStrip) {
    // 600 x 100 view, 100 x 90 cells: one per column, 7 columns alive.
    auto* listview = MakeListview({600, 100}, ListviewArrangement::Horizontal);
    listview->InitListview(listview->gameObject(), MakeCell(), true);
    auto* chip = MakeTemplate("Chip", 100, 90);
    for (int i = 0; i < 40; ++i)
        listview->AddItem(chip);
    EXPECT_EQ(Infinite(listview).PerLineNum(), 1);
    EXPECT_EQ(Infinite(listview).MaxViewCount(), 7);
    KXTest::ExpectNear(listview->content->sizeDelta(), {100 * 40 + 10 * 39, 100});
    listview->SetItemToCenter(20); // a = 20 x 110 - 50 - 10 - 300 = 1840
    EXPECT_NEAR(listview->content->anchoredPosition().x, -1840.0f, 1e-3f);
    // 1840 / 110 is 16.7, so column 16 leads and seven columns reach entry 22.
    EXPECT_EQ(Infinite(listview).CurScrollPerLineIndex(), 16);
    EXPECT_EQ(Shown(listview), Range(16, 22));
    // The last index is 39, so 40 is ignored and the content stays put.
    listview->SetItemToCenter(40);
    EXPECT_NEAR(listview->content->anchoredPosition().x, -1840.0f, 1e-3f);
}

TEST_F(ListviewInfiniteTest, SetItemToCenterOnAVerticalListCentresTheEntrysLine) {
    auto* listview = MakeGrid(25);
    listview->SetItemToCenter(9); // line 4: centre 4 x 100 + 2 + 45 = 447, minus half the view
    EXPECT_NEAR(listview->content->anchoredPosition().y, 297.0f, 1e-3f);
    EXPECT_EQ(Shown(listview), Range(4, 11));
    const auto& items = listview->AllItems();
    const auto it = std::find_if(items.begin(), items.end(), [](const auto& i) { return i->Index() == 9; });
    ASSERT_NE(it, items.end());
    // The anchored y is the item's top edge, -402. Half a cell lower and shifted by the scrolled
    // 297 it is -150, the middle of the 300 high view.
    const float centreInView =
        (*it)->rectTrans->anchoredPosition().y - 45 + listview->content->anchoredPosition().y;
    EXPECT_NEAR(centreInView, -150.0f, 1e-3f);
    // Entry 0 would need 47 - 150 = -103 and entry 24 would need 1247 - 150 = 1097; both are
    // limited to the scroll range, 0 to 1290 - 300 = 990.
    listview->SetItemToCenter(0); // held at the top
    EXPECT_NEAR(listview->content->anchoredPosition().y, 0.0f, 1e-3f);
    EXPECT_EQ(Shown(listview), Range(0, 7));
    listview->SetItemToCenter(24); // held at the bottom
    EXPECT_NEAR(listview->content->anchoredPosition().y, 990.0f, 1e-3f);
    EXPECT_EQ(Shown(listview), Range(18, 24));
}

TEST_F(ListviewInfiniteTest, UnusedOperationsDoNothing) {
    auto* listview = MakeGrid(10);
    // Moved off zero first, so that a reset or a centring that did act would show.
    listview->content->SetAnchoredPosition({0, 30});
    listview->RemoveItem(0);
    listview->SetCenter();
    listview->ResetContent();
    listview->ResetContentPos2Zero();
    listview->SetContentHeight(5);
    listview->DisableScroll();
    EXPECT_EQ(listview->AllItems().size(), 8u);
    KXTest::ExpectNear(listview->content->anchoredPosition(), {0, 30});
    EXPECT_TRUE(listview->scroll->vertical());
}

TEST_F(ListviewInfiniteTest, AReplacedRecyclingListStopsListeningToTheScrollView) {
    auto* listview = MakeGrid(25);
    const auto listeners = listview->scroll->onValueChanged.GetListenerCount();
    listview->InitListview(listview->gameObject(), MakeCell(), true);
    // An equal count means the old implementation unsubscribed as the new one subscribed. The new
    // one has no entries, so the scroll below must bring up no items.
    EXPECT_EQ(listview->scroll->onValueChanged.GetListenerCount(), listeners);
    ScrollTo(listview, {0, 250});
    EXPECT_TRUE(listview->AllItems().empty());
}
