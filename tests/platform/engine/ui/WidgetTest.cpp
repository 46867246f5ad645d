/*
 * Checks a scaled root canvas, a slider and a scroll view through simulated pointers and frame
 * steps. Pointer input and canvas scaling take effect in Step(), while values set directly on a
 * widget can be read back at once.
 */
#include "support/UITestScene.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/ui/CanvasScaler.h"
#include "platform/engine/ui/ScrollRect.h"
#include "platform/engine/ui/Slider.h"
#include "support/EngineFixture.h"

using namespace Engine;

class WidgetTest : public KXTest::EngineFixture {};

TEST_F(WidgetTest, ARootCanvasSpansTheScreenAtItsScale) {
    auto* go = UITest::MakeCanvas();
    auto* scaler = go->AddComponent<CanvasScaler>();
    scaler->SetUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({1920, 1080});
    Screen::SetResolution(2400, 1080);
    // Matching the height gives 1080 / 1080, a scale of 1. Matching the width further down gives
    // 2400 / 1920, which is 1.25, so the canvas is 1080 / 1.25 = 864 units high.
    scaler->SetMatchWidthOrHeight(1);
    Step();
    auto* rect = static_cast<RectTransform*>(go->transform());
    EXPECT_NEAR(go->GetComponent<Canvas>()->scaleFactor(), 1.0f, 1e-5f);
    EXPECT_NEAR(rect->rect().width, 2400, 1e-3f);
    scaler->SetMatchWidthOrHeight(0);
    Step();
    EXPECT_NEAR(go->GetComponent<Canvas>()->scaleFactor(), 1.25f, 1e-5f);
    EXPECT_NEAR(rect->rect().height, 1080 / 1.25f, 1e-2f);
    // World coordinates remain pixels at a scale of 1.25: the centre is at 1200 and the top edge
    // at 1080.
    EXPECT_NEAR(rect->position().x, 1200, 1e-3f);
    EXPECT_NEAR(rect->GetWorldCorners()[2].y, 1080, 1e-2f);
}

TEST_F(WidgetTest, ASliderClampsItsValueAndFollowsAPress) {
    auto* canvas = UITest::MakeCanvas();
    auto* go = UITest::MakeRect("Slider", canvas, 100, 100, 200, 20);
    go->AddComponent<Image>();
    auto* slider = go->AddComponent<Slider>();
    auto* fill = static_cast<RectTransform*>(UITest::MakeRect("Fill", go, 0, 0, 0, 0)->transform());
    slider->SetFillRect(fill);
    std::vector<float> values;
    slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // 2 is above the range and is stored as 1, which counts as the first reported change.
    slider->SetValue(2.0f);
    EXPECT_EQ(slider->value(), 1.0f);
    // The slider spans x 100 to 300, so a press at 150 is 50 / 200 = 0.25, and 250 gives 0.75.
    PointerInput::Press(0, {150, 110});
    Step();
    EXPECT_NEAR(slider->value(), 0.25f, 1e-5f);
    PointerInput::Move(0, {250, 110});
    PointerInput::Release(0, {250, 110});
    Step();
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
    EXPECT_NEAR(fill->anchorMax().x, 0.75f, 1e-5f);
    // The three reports are 1, 0.25 and 0.75. The release at the same place adds none.
    EXPECT_EQ(values.size(), 3u);
    slider->SetValueWithoutNotify(0.5f);
    EXPECT_EQ(values.size(), 3u);
}

TEST_F(WidgetTest, AScrollViewDragsItsContentKeepsMovingAndStopsInside) {
    auto* canvas = UITest::MakeCanvas();
    auto* view = UITest::MakeRect("Scroll", canvas, 0, 0, 100, 100);
    view->AddComponent<Image>();
    auto* scroll = view->AddComponent<ScrollRect>();
    auto* content =
        static_cast<RectTransform*>(UITest::MakeRect("Content", view, 0, 0, 100, 500)->transform());
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetPivot({0, 1});
    // Anchored and pivoted at the top left, the content has its top on the view's top at y 0,
    // which is normalized position 1. It can travel 500 - 100 = 400 units.
    content->SetAnchoredPosition({0, 0});
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    scroll->SetMovementType(ScrollRect::MovementType::Clamped);
    std::vector<Vector2> positions;
    scroll->onValueChanged.AddListener([&](Vector2 p) { positions.push_back(p); });
    Step();
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);

    PointerInput::Press(0, {50, 20});
    Step();
    // Each move gets a frame of its own, so the drag builds up a speed that outlasts the release.
    for (int y = 40; y <= 120; y += 20) {
        PointerInput::Move(0, {50, static_cast<float>(y)});
        Step();
    }
    PointerInput::Release(0, {50, 120});
    Step();
    // The drag starts where the pointer passed the drag threshold, 20 pixels up.
    EXPECT_GT(content->anchoredPosition().y, 79.0f);
    EXPECT_GT(scroll->velocity().y, 0.0f);
    EXPECT_FALSE(positions.empty());
    // The speed has to die down to exactly zero, with the content still inside its 400 units.
    StepFrames(600);
    EXPECT_EQ(scroll->velocity().y, 0.0f);
    EXPECT_LE(content->anchoredPosition().y, 400.0f + 1e-3f);
    EXPECT_GE(scroll->verticalNormalizedPosition(), 0.0f);

    // Half of the 400 units is 200. The position changes at once, but the listener hears of it in
    // the next step, and just once.
    scroll->SetVerticalNormalizedPosition(0.5f);
    EXPECT_NEAR(content->anchoredPosition().y, 200.0f, 1e-3f);
    positions.clear();
    Step();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_NEAR(positions[0].y, 0.5f, 1e-4f);
    Step();
    EXPECT_EQ(positions.size(), 1u);
}
