/*
 * Checks the easing curves on their own, then whole tweens driven by simulated frames. A tween
 * made by Tween::To calls its setter only once a frame is stepped, and the lambdas record what
 * arrives. The tests that start tweens end by expecting none playing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "support/EngineFixture.h"

namespace {

class TweenTest : public KXTest::EngineFixture {};

} // namespace

TEST_F(TweenTest, EasingsRunFromZeroToOne) {
    for (auto ease :
         {Tween::Ease::Linear, Tween::Ease::InQuad, Tween::Ease::OutQuad, Tween::Ease::InOutQuad}) {
        EXPECT_FLOAT_EQ(Tween::Evaluate(ease, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(Tween::Evaluate(ease, 1.0f), 1.0f);
        EXPECT_FLOAT_EQ(Tween::Evaluate(ease, 2.0f), 1.0f);
    }
    // At half time OutQuad gives 1 - 0.5 * 0.5 = 0.75 and InQuad gives 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(Tween::Evaluate(Tween::Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(Tween::Evaluate(Tween::Ease::InQuad, 0.5f), 0.25f);
    EXPECT_EQ(Tween::DefaultEase, Tween::Ease::OutQuad);
}

TEST_F(TweenTest, TheFrameLoopTicksItToItsEndValueOnce) {
    std::vector<float> values;
    auto tween = Tween::To(
        1.0f, 1.1f, 2.0f, [&](float v) { values.push_back(v); }, Tween::Ease::Linear);
    EXPECT_TRUE(values.empty());
    StepFrames(2, 0.5f);
    ASSERT_EQ(values.size(), 2u);
    // Half a second of 2 s covers a quarter of the 0.1 span: 1 + 0.1 * 0.25 = 1.025.
    EXPECT_FLOAT_EQ(values[0], 1.025f);
    EXPECT_FLOAT_EQ(values[1], 1.05f);
    // Only 1 s is left for these 2 s of frames, so two of them update and two must not.
    StepFrames(4, 0.5f);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_FLOAT_EQ(values.back(), 1.1f);
    EXPECT_FALSE(tween->IsPlaying());
    EXPECT_EQ(Tween::PlayingCount(), 0u);
}

TEST_F(TweenTest, ALinkedTweenStopsWithItsObjectAndAKilledOneAtOnce) {
    auto* target = Engine::GameObject::Create("Logo");
    int linkedUpdates = 0, killedUpdates = 0;
    Tween::To(0.0f, 1.0f, 10.0f, [&](float) { ++linkedUpdates; })->SetLink(target);
    auto killed = Tween::To(0.0f, 1.0f, 10.0f, [&](float) { ++killedUpdates; });
    Step();
    // Kill acts before the next frame, so this count stays at 1.
    killed->Kill();
    Engine::Object::Destroy(target);
    StepFrames(3);
    EXPECT_EQ(linkedUpdates, 1 + 1); // the frame of the destroy request still ticks it
    EXPECT_EQ(killedUpdates, 1);
    EXPECT_EQ(Tween::PlayingCount(), 0u);
}
