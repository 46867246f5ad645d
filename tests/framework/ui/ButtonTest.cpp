/*
 * Drives a UIButton with pointer events that are queued on PointerInput and dispatched by the next
 * frame, then checks listeners, colours, sounds and sprites. Two kinds of time matter: the click
 * interval is measured on the real-time clock, the long press on scaled game time. The fixture
 * builds one captioned button with its own click counter, and the tests adjust the button's fields
 * before sending events.
 */
#include <string>
#include <vector>

#include "UIScreen.h"
#include "framework/ui/UIButton.h"
#include "framework/ui/UIContainer.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/PointerEventData.h"
#include "support/ExpectNear.h"

using namespace Engine;
using KX::UIButton;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ButtonTest : public UITest::ScreenFixture {
protected:
    ButtonTest() {
        // The button spans x 100 to 300 and y 100 to 180, so {200, 140} is its centre and {50, 50}
        // lies outside.
        auto* go = Make("UIButton1", 100, 100, 200, 80);
        face = go->AddComponent<Image>();
        face->SetColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
        face->SetSprite(up);
        button = go->AddComponent<UIButton>();
        button->imgBg = face;
        auto* caption = MakeIn("Text", go);
        caption->AddComponent<TextLabel>()->SetText("确定");
        caption->SetActive(true);
        // Activated only after the image, button and caption are in place.
        go->SetActive(true);
        canvas->AddComponent<KX::UIContainer>()->Init();
        button->onClick.AddListener([this] { ++clicks; });
    }

    // One press and release over the button, dispatched by the next frame.
    void Click() {
        PointerInput::Click(0, {200, 140});
        Step(kFrame);
    }
    // A click dispatched when real time since start reads `seconds`.
    void ClickAtRealTime(double seconds) {
        // 1000 is the clock's reading at the start, so Set(1010.0) in the tests below means 10 s
        // of real time.
        clock().Set(1000.0 + seconds);
        PointerInput::Click(0, {200, 140});
        // Steps the runtime directly so that the click is handled at the time just set, which the
        // check on lastClickTime relies on.
        Runtime::Instance().Step(kFrame);
    }

    // Two separate sprites with the same rectangle; the tests tell them apart by pointer.
    std::shared_ptr<Sprite> up = Sprite::Create(nullptr, {0, 0, 10, 10});
    std::shared_ptr<Sprite> down = Sprite::Create(nullptr, {0, 0, 10, 10});
    Image* face = nullptr;
    UIButton* button = nullptr;
    int clicks = 0;
};

} // namespace

TEST_F(ButtonTest, APressAndReleaseOverTheButtonReachesItsClickListeners) {
    EXPECT_EQ(button->BtnText(), std::optional<std::string>("确定"));
    clock().Set(1010.0);
    Click();
    EXPECT_EQ(clicks, 1);
    // A click outside the button must leave the count alone.
    PointerInput::Click(0, {50, 50});
    Step(kFrame);
    EXPECT_EQ(clicks, 1);
    // Release drops the click listeners, so the same click no longer counts.
    button->Release();
    Click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ClicksWithinTheIntervalOfTheLastAcceptedOneAreIgnored) {
    button->clickInterval = 0.5f;
    // Refused although nothing was clicked before: the interval also holds from the start of real
    // time, and 0.3 s is less than 0.5 s.
    ClickAtRealTime(0.3);
    EXPECT_EQ(clicks, 0);
    ClickAtRealTime(10.0);
    ClickAtRealTime(10.3);
    // Accepted, as 0.6 s have passed since the click at 10.0. The refused one at 10.3 does not
    // restart the interval, or this click would be 0.3 s too early to count.
    ClickAtRealTime(10.6);
    EXPECT_EQ(clicks, 2);
    EXPECT_NEAR(button->lastClickTime, 10.6f, 1e-3f);
}

TEST_F(ButtonTest, AClickFlashesThePressedColourAndFadesBackToTheNormalColour) {
    button->colorBlock.colorMultiplier = 1.5f;
    std::vector<Color> seenInListener;
    // Samples the colour during the click, which shows that the pressed colour is already on when
    // listeners run.
    button->onClick.AddListener([this, &seenInListener] { seenInListener.push_back(face->drawColor()); });
    clock().Set(1010.0);
    // The fade still completes with game time stopped, so it does not depend on the time scale.
    Time::SetTimeScale(0.0f);
    Click();
    ASSERT_EQ(seenInListener.size(), 1u);
    KXTest::ExpectNear(seenInListener[0], Color(0.78431374f, 0.78431374f, 0.78431374f, 1.0f) * 1.5f);
    // Twelve frames are 0.2 s, after which the colour given to the image in the fixture is back.
    StepFrames(12, kFrame);
    KXTest::ExpectNear(face->drawColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));

    // Changes the normal colour itself, so the next flash fades to red and not to the image's
    // first colour.
    button->SetColor(Color::red());
    Click();
    StepFrames(13, kFrame);
    KXTest::ExpectNear(face->drawColor(), Color::red());

    // An alpha written through the control is the image's colour only: enabling again brings back
    // the normal colour.
    button->SetAlpha(0.5f);
    KXTest::ExpectNear(face->color(), Color(1, 0, 0, 0.5f));
    button->gameObject()->SetActive(false);
    button->gameObject()->SetActive(true);
    KXTest::ExpectNear(face->color(), Color::red());
}

TEST_F(ButtonTest, TheClickSoundIsRequestedUnlessTheSoundIdIsMinusOne) {
    clock().Set(1010.0);
    // 0 is an ordinary id and must be requested; only -1 is silent.
    for (const std::int32_t id : {-1, 0, 7}) {
        button->soundID = id;
        Click();
    }
    EXPECT_EQ(sounds, (std::vector<std::int32_t>{0, 7}));
}

TEST_F(ButtonTest, AHeldPressRunsTheLongPressEveryFrameAfterTheIntervalUntilReleased) {
    int presses = 0;
    button->onPress = [&] { ++presses; };
    PointerInput::Press(0, {200, 140});
    StepFrames(30, kFrame);
    // Held 0.5 s: the first 0.2 s (12 frames, the frame of the press included) do not count.
    EXPECT_GE(presses, 17);
    // 30 frames less 12 leave 18. One fewer is accepted, because the sum of twelve float steps of
    // 1/60 may fall just short of 0.2 s.
    EXPECT_LE(presses, 18);
    const int beforeSliding = presses;
    // Sliding off clears the down state but does not end the long press, which goes on once per
    // frame for five more frames.
    PointerInput::Move(0, {900, 900});
    StepFrames(5, kFrame);
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(presses, beforeSliding + 5);
    // Released away from the button: the long press ends and no click follows.
    PointerInput::Release(0, {900, 900});
    StepFrames(5, kFrame);
    EXPECT_EQ(presses, beforeSliding + 5);
    EXPECT_EQ(clicks, 0);

    // Game time drives it: with time standing still the press never lasts long enough.
    Time::SetTimeScale(0.0f);
    PointerInput::Press(0, {200, 140});
    StepFrames(30, kFrame);
    EXPECT_EQ(presses, beforeSliding + 5);
}

TEST_F(ButtonTest, TheSpriteSwapsOnlyWithADownSprite) {
    std::vector<std::string> calls;
    button->AddOnBtnDownListener([&](PointerEventData&) { calls.push_back("down"); });
    button->AddOnBtnUpListener([&](PointerEventData&) { calls.push_back("up"); });
    button->AddOnBtnEnterListerner([&](PointerEventData&) { calls.push_back("enter"); });
    button->AddOnBtnExitListerner([&](PointerEventData&) { calls.push_back("exit"); });
    PointerInput::Press(0, {200, 140});
    Step(kFrame);
    EXPECT_TRUE(button->IsDown());
    // Without a down sprite, pressing leaves the image as it was.
    EXPECT_EQ(face->sprite(), up);
    PointerInput::Release(0, {200, 140});
    Step(kFrame);
    EXPECT_EQ(face->sprite(), up);
    // Enter comes before down, and lifting the pointer also sends an exit after the up.
    EXPECT_EQ(calls, (std::vector<std::string>{"enter", "down", "up", "exit"}));

    // With a down sprite set, a press shows it and a release restores the earlier sprite.
    button->downSprite = down;
    PointerInput::Press(0, {200, 140});
    Step(kFrame);
    EXPECT_EQ(face->sprite(), down);
    PointerInput::Release(0, {200, 140});
    Step(kFrame);
    EXPECT_EQ(face->sprite(), up);
}

TEST_F(ButtonTest, ANonInteractableButtonIgnoresEveryPointerEvent) {
    int presses = 0;
    int downs = 0;
    button->onPress = [&] { ++presses; };
    button->AddOnBtnDownListener([&](PointerEventData&) { ++downs; });
    button->downSprite = down;
    button->SetInteractable(false);
    clock().Set(1010.0);
    PointerInput::Press(0, {200, 140});
    // Thirty frames are long enough for a long press on an interactable button, so zero calls here
    // mean something.
    StepFrames(30, kFrame);
    EXPECT_FALSE(button->IsDown());
    EXPECT_EQ(face->sprite(), up);
    PointerInput::Release(0, {200, 140});
    Step(kFrame);
    // The counters only ever grow, so a sum of 0 proves that each one is 0.
    EXPECT_EQ(presses + downs + clicks, 0);
    EXPECT_TRUE(sounds.empty());
}
