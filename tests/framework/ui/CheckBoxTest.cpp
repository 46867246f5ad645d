/*
 * Checks how check boxes in a group keep one box on, and what each change does to graphics, sounds
 * and listeners. A box changes through a simulated click, which its condition, its touchable flag
 * or the group can refuse, or directly through SetIsOn. Switching one on makes the group switch
 * the others off before the box reports its own change. The tests read that order from an event
 * log of box names marked + or -.
 */
#include <string>
#include <vector>

#include "UIScreen.h"
#include "framework/ui/CheckBoxGroup.h"
#include "framework/ui/UICheckBox.h"
#include "framework/ui/UIContainer.h"
#include "platform/base/Errors.h"
#include "platform/engine/ui/Image.h"

using namespace Engine;
using KX::CheckBoxGroup;
using KX::UICheckBox;

namespace {

class CheckBoxTest : public UITest::ScreenFixture {
protected:
    CheckBoxTest() {
        // Boxes 100 wide at x 0, 300 and 600 do not overlap, so a click reaches one box only.
        auto* groupObject = Make("Tabs", 0, 0, 900, 100);
        group = groupObject->AddComponent<CheckBoxGroup>();
        a = MakeBox("TabA", 0, true);
        b = MakeBox("TabB", 300, false);
        c = MakeBox("TabC", 600, false);
        groupObject->SetActive(true);
        canvas->AddComponent<KX::UIContainer>()->Init();
    }

    UICheckBox* MakeBox(const char* name, float x, bool on) {
        auto* go = MakeIn(name, group->gameObject(), x, 0, 100, 100);
        auto* frame = go->AddComponent<Image>();
        auto* check = MakeIn("Select", go, 0, 0, 100, 100);
        auto* mark = check->AddComponent<Image>();
        auto* off = MakeIn("Off", go, 0, 0, 100, 100);
        // This image covers the whole box, so it is kept out of hit testing.
        off->AddComponent<Image>()->SetRaycastTarget(false);
        auto* box = go->AddComponent<UICheckBox>();
        // Gives ids 1, 301 and 601: distinct, and none is the silent -1.
        box->soundID = static_cast<std::int32_t>(x) + 1;
        // Written straight to the field, so the starting state adds nothing to the event log.
        box->isOn = on;
        box->group = group;
        box->background = frame;
        box->select = mark;
        box->offGraphic = off->transform();
        // The callback keeps the name pointer, not a copy, so callers must pass text that outlives
        // the box, such as a literal.
        box->onValueChanged.AddListener(
            [this, name](bool v) { events.push_back(std::string(name) + (v ? "+" : "-")); });
        go->SetActive(true);
        return box;
    }

    void ClickBox(const UICheckBox* box) {
        // Half of the 100 by 100 size, so the click lands in the centre.
        const Vector3 p = box->transform()->position();
        PointerInput::Click(0, {p.x + 50, p.y + 50});
        Step();
    }

    CheckBoxGroup* group = nullptr;
    UICheckBox* a = nullptr;
    UICheckBox* b = nullptr;
    UICheckBox* c = nullptr;
    std::vector<std::string> events;
};

} // namespace

TEST_F(CheckBoxTest, SwitchingOneOnSwitchesTheOthersOffAndShowsEachState) {
    EXPECT_EQ(group->GetActiveCheckBox(), a);
    EXPECT_TRUE(a->select->gameObject()->activeSelf());
    EXPECT_FALSE(a->offGraphic->gameObject()->activeSelf());
    EXPECT_FALSE(b->select->gameObject()->activeSelf());
    ClickBox(b);
    // Only the clicked box sounds; those switched off by the group stay silent.
    EXPECT_EQ(sounds, std::vector<std::int32_t>{301});
    // The others report first, in list order. TabC was already off and still reports.
    EXPECT_EQ(events, (std::vector<std::string>{"TabA-", "TabC-", "TabB+"}));
    EXPECT_FALSE(a->IsOn());
    EXPECT_TRUE(b->IsOn());
    EXPECT_EQ(group->GetActiveCheckBox(), b);
    EXPECT_FALSE(a->select->gameObject()->activeSelf());
    EXPECT_TRUE(a->offGraphic->gameObject()->activeSelf());
    EXPECT_TRUE(b->select->gameObject()->activeSelf());
}

TEST_F(CheckBoxTest, TheLastBoxSwitchedOnRefusesToSwitchItselfOffUnlessAllowed) {
    // The only box that is on refuses the click without a sound or an event.
    ClickBox(a);
    EXPECT_TRUE(a->IsOn());
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(events.empty());

    group->alowSwitchOff = true;
    ClickBox(a);
    EXPECT_FALSE(a->IsOn());
    EXPECT_EQ(events, std::vector<std::string>{"TabA-"});
    // No box is on now, yet the group still returns the last one checked.
    EXPECT_EQ(group->GetActiveCheckBox(), a);
}

TEST_F(CheckBoxTest, SettingABoxOnAgainSoundsAndTellsItsListenersOnly) {
    // The box was already on: it sounds and reports again, but the other boxes are not told to
    // switch off.
    a->SetIsOn(true);
    EXPECT_EQ(sounds, std::vector<std::int32_t>{1});
    EXPECT_EQ(events, std::vector<std::string>{"TabA+"});
    a->soundID = -1;
    // b still has sound id 301, so the unchanged count shows that setting a box off this way is
    // silent.
    b->SetIsOn(false);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"TabA+", "TabB-"}));
}

TEST_F(CheckBoxTest, AConditionOrTouchableCanRefuseAClick) {
    b->conditionAction = [] { return false; };
    ClickBox(b);
    b->conditionAction = [] { return true; };
    c->touchable = false;
    ClickBox(c);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(sounds.empty());
    // The condition now returns true, so the same click that was refused before goes through.
    ClickBox(b);
    EXPECT_TRUE(b->IsOn());
}

TEST_F(CheckBoxTest, TheGroupListsABoxOnceAndKeepsItsLastCheckedBox) {
    group->RegisterCheckBox(a);
    // One removal undoes both registrations, because a box is listed once. The remembered active
    // box stays even though it has left the list.
    group->UnregisterCheckBox(a);
    EXPECT_EQ(group->GetActiveCheckBox(), a);
    try {
        group->ValidateCheckBoxIsInGroup(a);
        FAIL() << "expected an argument error";
    } catch (const Base::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "CheckBox TabA 不在GroupTabs中");
    }
    group->RegisterCheckBox(a);
    // The repeat adds no second entry, so TabA reports off only once below.
    group->RegisterCheckBox(a);
    b->SetIsOn(true);
    // A registered again went to the end of the list.
    EXPECT_EQ(events, (std::vector<std::string>{"TabC-", "TabA-", "TabB+"}));
}

TEST_F(CheckBoxTest, ABoxItsGroupDoesNotListFailsToSwitchOn) {
    group->UnregisterCheckBox(c);
    EXPECT_THROW(c->SetIsOn(true), Base::ArgumentException);
    // The flag is set before the group check throws, so c reads as on while its graphic, its
    // listeners and the box that was on are untouched.
    EXPECT_TRUE(c->IsOn());
    EXPECT_FALSE(c->select->gameObject()->activeSelf());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(a->IsOn());
}

TEST_F(CheckBoxTest, AlphaAndColourReachBothGraphics) {
    a->SetColor(Color::green());
    // Replaces only the alpha, so the green set just before remains.
    a->SetAlpha(0.25f);
    EXPECT_EQ(a->BackgroundGraphic()->color(), Color(0, 1, 0, 0.25f));
    EXPECT_EQ(a->SelectGraphic()->color(), Color(0, 1, 0, 0.25f));
    EXPECT_EQ(a->Group(), group);
    // Release drops the listeners, so the following change is not logged.
    a->Release();
    a->SetIsOn(true);
    EXPECT_TRUE(events.empty());
}
