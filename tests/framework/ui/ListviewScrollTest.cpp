// The demo's recycling grid scrolled the way a player does it: finger flicks through the event system,
// inertia and the elastic ends included, to the end of a long list and back.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "framework/ui/UIComponents.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIListview.h"
#include "framework/ui/UIListviewInfinite.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/PointerInput.h"
#include "support/EngineFixture.h"

using Engine::Vector2;

namespace {

constexpr int kEntries = 100000;
constexpr float kPitch = 100.0f; // cell height 90 + spacing 10

// The demo's list screen, its container initialised.
class DemoListsTest : public KXTest::EngineFixture {
protected:
    DemoListsTest() {
        Engine::Screen::SetResolution(1920, 1080);
        KX::UIComponents::Register();
        Engine::SceneFile::LoadFile(std::filesystem::path(KX_SOURCE_DIR) / "demo/ui/ListsDemo.json");
        container = Engine::GameObject::Find("Canvas")->GetComponent<KX::UIContainer>();
        container->Init();
    }

    static Engine::GameObject* Template(const char* name) {
        return Engine::GameObject::Find("Canvas")
            ->transform()
            ->Find(std::string("Templates/") + name)
            ->gameObject();
    }

    KX::UIContainer* container = nullptr;
};

class ListviewScrollTest : public DemoListsTest {
protected:
    ListviewScrollTest() {
        listview = container->GetControl<KX::UIListview>("GridList");
        listview->onUpdateItem = [this](KX::UIListviewItem*, std::int32_t dataIndex) {
            updates.push_back(dataIndex);
        };
        listview->InitListview(
            listview->gameObject(), [] { return std::make_shared<KX::UIListviewItem>(); }, true);
        auto* cell = Template("Cell");
        for (int i = 0; i < kEntries; ++i)
            listview->AddItem(cell);
        list = static_cast<UIListviewInfinite*>(listview->implementation());
        Step();
        shown = Shown();
        updates.clear();
    }

    std::set<int> Shown() const {
        std::set<int> out;
        for (const auto& item : listview->AllItems())
            out.insert(item->Index());
        return out;
    }

    // After every frame: the window is the one of the content position, every entry in sight is shown
    // by exactly one active object at its place, and only entries new to the window were filled.
    void CheckFrame() {
        ++frames;
        const float y = listview->content->anchoredPosition().y;
        const int lastPage = kEntries / 2 - list->MaxViewCount();
        const int first = std::min(static_cast<int>(std::floor(std::max(y, 0.0f) / kPitch)), lastPage);
        ASSERT_EQ(list->CurScrollPerLineIndex(), first) << "content y " << y;

        const auto& items = listview->AllItems();
        std::set<int> now;
        for (const auto& item : items) {
            ASSERT_TRUE(item->rectTrans->gameObject()->activeInHierarchy());
            ASSERT_TRUE(now.insert(item->Index()).second) << "entry " << item->Index() << " shown twice";
            const int line = item->Index() / 2;
            const Vector2 at = item->rectTrans->anchoredPosition();
            ASSERT_FLOAT_EQ(at.x, static_cast<float>(item->Index() % 2) * 190.0f + 1.0f);
            ASSERT_FLOAT_EQ(at.y, -static_cast<float>(line) * kPitch - 2.0f);
        }
        std::set<int> window;
        for (int d = first * 2; d < (first + list->MaxViewCount()) * 2 && d < kEntries; ++d)
            window.insert(d);
        ASSERT_EQ(now, window);
        // Lines overlapping the viewport, content-space y from -y down to -y - 300.
        for (int line = std::max(0, first - 1); line <= first + list->MaxViewCount(); ++line) {
            const float top = -static_cast<float>(line) * kPitch - 2.0f;
            const bool inSight = top > -y - 300.0f && top - 90.0f < -y;
            if (inSight && line < kEntries / 2) {
                ASSERT_TRUE(now.count(line * 2) && now.count(line * 2 + 1))
                    << "line " << line << " not shown";
            }
        }
        std::set<int> entered;
        std::set_difference(now.begin(), now.end(), shown.begin(), shown.end(),
                            std::inserter(entered, entered.end()));
        std::vector<int> sortedUpdates = updates;
        std::sort(sortedUpdates.begin(), sortedUpdates.end());
        ASSERT_EQ(sortedUpdates, std::vector<int>(entered.begin(), entered.end()));
        ASSERT_EQ(list->NowReuseItemNum(), 8);
        shown = now;
        updates.clear();
    }

    // A flick of `frames` moves of `step` pixels (up: positive) from inside the list, then the
    // frames of inertia until the content rests.
    void Flick(float step, int moveFrames) {
        Vector2 at{300, 830};
        Engine::PointerInput::Press(0, at);
        Step();
        CheckFrame();
        for (int i = 0; i < moveFrames; ++i) {
            at.y += step;
            Engine::PointerInput::Move(0, at);
            Step();
            CheckFrame();
        }
        Engine::PointerInput::Release(0, at);
        const float end = listview->content->sizeDelta().y - 300.0f;
        const auto moving = [&] {
            const float y = listview->content->anchoredPosition().y;
            return listview->scroll->velocity() != Vector2::zero() || y < -0.01f || y > end + 0.01f;
        };
        for (int i = 0; i < 2000 && (i == 0 || moving()); ++i) {
            Step();
            CheckFrame();
        }
    }

    KX::UIListview* listview = nullptr;
    UIListviewInfinite* list = nullptr;
    std::set<int> shown;
    std::vector<int> updates;
    int frames = 0;
};

} // namespace

TEST_F(ListviewScrollTest, FlicksReachTheEndAndComeBackWithTheRightEntriesEveryFrame) {
    const float end = listview->content->sizeDelta().y - 300.0f;
    ASSERT_FLOAT_EQ(listview->content->sizeDelta().y, 90.0f * 50000 + 10.0f * 49999);
    for (int flick = 0; flick < 200 && listview->content->anchoredPosition().y < end - 0.5f; ++flick) {
        Flick(8000.0f, 20);
        if (HasFatalFailure()) return;
    }
    EXPECT_NEAR(listview->content->anchoredPosition().y, end, 0.5f);
    EXPECT_EQ(shown, (std::set<int>{99992, 99993, 99994, 99995, 99996, 99997, 99998, 99999}));

    // The elastic top may leave the content a pixel or two down: still line 0.
    for (int flick = 0; flick < 200 && listview->content->anchoredPosition().y > 5.0f; ++flick) {
        Flick(-8000.0f, 20);
        if (HasFatalFailure()) return;
    }
    EXPECT_LT(listview->content->anchoredPosition().y, 5.0f);
    EXPECT_EQ(shown, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(list->NowReuseItemNum(), 8);
    EXPECT_EQ(listview->content->childCount(), 8u);
    RecordProperty("frames", frames);
}

TEST_F(DemoListsTest, TheStripFlowsItsChipsInOneRowAndScrollsSideways) {
    auto* strip = container->GetControl<KX::UIListview>("StripList");
    strip->InitListview(strip->gameObject(), [] { return std::make_shared<KX::UIListviewItem>(); });
    auto* chip = Template("Chip");
    for (int i = 0; i < 10; ++i) {
        auto item = strip->AddItem(chip);
        EXPECT_FLOAT_EQ(item->rectTrans->anchoredPosition().x, 110.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(item->rectTrans->anchoredPosition().y, 0.0f);
    }
    EXPECT_FLOAT_EQ(strip->content->sizeDelta().x, 1090.0f);
    EXPECT_FLOAT_EQ(strip->content->sizeDelta().y, 120.0f);

    // A finger on the strip (screen y 460 to 580) moves to the left and holds still before it lifts, so
    // nothing is flicked: the content follows it from where the drag began (20 pixels in) by 280.
    Engine::PointerInput::Press(3, {400, 520});
    Step();
    for (int x = 380; x >= 100; x -= 20) {
        Engine::PointerInput::Move(3, {static_cast<float>(x), 520});
        Step();
    }
    StepFrames(60);
    Engine::PointerInput::Release(3, {100, 520});
    StepFrames(120);
    EXPECT_NEAR(strip->content->anchoredPosition().x, -280.0f, 0.5f);
    EXPECT_FLOAT_EQ(strip->content->anchoredPosition().y, 0.0f);

    strip->SetItemToCenter(5); // 600 / 2 - 100 / 2 - 550
    EXPECT_FLOAT_EQ(strip->content->anchoredPosition().x, -300.0f);
}
