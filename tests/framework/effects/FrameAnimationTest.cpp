/*
 * Steps three kinds of frame player through chosen frame times and checks which cell or sprite
 * shows, when playback ends and what a restart does. The sheet player is read through a float on
 * its renderer's material, the two sprite players by finding the shown sprite in a list. Fixtures
 * leave their object inactive with its components in place, and a test starts playback by
 * activating it. Long frames tell the players apart: the sheet catches up one cell per frame,
 * while the sprite players jump ahead and wrap.
 */
#include "framework/effects/FrameAnimtion.h"
#include "framework/effects/ShaderFrameAnimation.h"
#include "framework/effects/UIAnimation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/SpriteRenderer.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

// The sprites are alike in content but separate objects, so only the pointer tells one frame from
// another.
std::vector<std::shared_ptr<Sprite>> Sprites(int count) {
    std::vector<std::shared_ptr<Sprite>> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Sprite::Create(nullptr, {0, 0, 8, 8}));
    return out;
}

// Compares pointers, not contents. A sprite from another set gives -1, which matches no expected
// index.
int IndexOf(const std::vector<std::shared_ptr<Sprite>>& sprites, const std::shared_ptr<Sprite>& shown) {
    for (std::size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i] == shown) return static_cast<int>(i);
    return -1;
}

// Two rows by three columns give cells 0 to 5 at 0.25 s each. Quarter seconds are exact in binary,
// so steps land precisely on cell boundaries.
class ShaderFrameAnimationTest : public KXTest::EngineFixture {
protected:
    ShaderFrameAnimationTest() {
        // Inactive while the fields are filled in, so the component first becomes enabled with its
        // final settings.
        go->SetActive(false);
        renderer = go->AddComponent<MeshRenderer>();
        renderer->SetSharedMaterial(shared);
        sheet = go->AddComponent<KX::ShaderFrameAnimation>();
        sheet->duration = 0.25f;
        sheet->row = 2;
        sheet->col = 3;
    }
    // Reads the renderer's own material, since the animation leaves the shared one unchanged.
    float Cell() const { return renderer->material()->GetFloat("_FrameIndex"); }

    // Member initialisers run before the constructor body, so the material and the object already
    // exist when the body uses them.
    std::shared_ptr<Material> shared = std::make_shared<Material>(std::make_shared<Shader>("Sheet"));
    GameObject* go = GameObject::Create("Sheet");
    MeshRenderer* renderer = nullptr;
    KX::ShaderFrameAnimation* sheet = nullptr;
};

TEST_F(ShaderFrameAnimationTest, ATwoByThreeSheetStopsOnItsLastCellOrLoops) {
    struct Case {
        bool loop;
        std::vector<float> cells;
    };
    // Seven steps pass the end of the six cells: without looping the index stays at 5, with it
    // step six gives 0 and step seven gives 1. Both cases use the same component, so the second
    // also shows that activating again restarts at cell 0.
    for (const Case& c : {Case{false, {1, 2, 3, 4, 5, 5, 5}}, Case{true, {1, 2, 3, 4, 5, 0, 1}}}) {
        sheet->loop = c.loop;
        go->SetActive(true);
        // Cell 0 is set on activation, before a frame has run.
        EXPECT_EQ(Cell(), 0);
        for (std::size_t frame = 0; frame < c.cells.size(); ++frame) {
            Step(0.25f);
            EXPECT_EQ(Cell(), c.cells[frame]) << "loop " << c.loop << ", frame " << frame + 1;
        }
        go->SetActive(false);
    }
    const auto& own = *renderer->material();
    EXPECT_TRUE(own.IsKeywordEnabled("_ANIM"));
    EXPECT_EQ(own.GetFloat("_Rows"), 2);
    EXPECT_EQ(own.GetFloat("_Cols"), 3);
    // The keyword and cell index must stay off the shared material, or other renderers using it
    // would animate too.
    EXPECT_FALSE(shared->IsKeywordEnabled("_ANIM"));
    EXPECT_FALSE(shared->HasProperty(Shader::PropertyToID("_FrameIndex")));
}

TEST_F(ShaderFrameAnimationTest, SpeedScalesTimeAndALagIsCaughtUpOneCellPerFrame) {
    sheet->speed = 2;
    go->SetActive(true);
    // 0.125 s at speed 2 counts as 0.25 s, exactly one cell.
    Step(0.125f);
    EXPECT_EQ(Cell(), 1);
    Step(0.125f);
    EXPECT_EQ(Cell(), 2);

    sheet->speed = 1;
    go->SetActive(false);
    go->SetActive(true);
    // Three cells' time in one frame: one cell now, the kept remainder gives one more in each next frame.
    Step(0.75f);
    EXPECT_EQ(Cell(), 1);
    // A frame of zero length adds no time, so this advance is paid for by the 0.5 s left over.
    Step(0);
    EXPECT_EQ(Cell(), 2);
    Step(0);
    EXPECT_EQ(Cell(), 3);
    // Three cells of 0.25 s have used up the 0.75 s, so nothing moves any more.
    Step(0);
    EXPECT_EQ(Cell(), 3);
}

// Needs no fixture or game object, as only the default field values are read. The duration literal
// is the float nearest to 1/30.
TEST(ShaderFrameAnimation, DefaultsToAThirtiethOfASecondPerCell) {
    KX::ShaderFrameAnimation sheet;
    EXPECT_EQ(sheet.duration, 0.033333335f);
    EXPECT_EQ(sheet.row, 1);
    EXPECT_EQ(sheet.col, 1);
    EXPECT_EQ(sheet.speed, 1);
}

// Four sprites at 10 frames per second, so 0.1 s shows each one and index 3 is the last.
class FrameAnimtionTest : public KXTest::EngineFixture {
protected:
    FrameAnimtionTest() {
        go->SetActive(false);
        animation->sprites = sprites;
        animation->fps = 10;
    }
    int Shown() const { return IndexOf(sprites, renderer->sprite()); }

    std::vector<std::shared_ptr<Sprite>> sprites = Sprites(4);
    GameObject* go = GameObject::Create("Flame");
    SpriteRenderer* renderer = go->AddComponent<SpriteRenderer>();
    KX::FrameAnimtion* animation = go->AddComponent<KX::FrameAnimtion>();
};

TEST_F(FrameAnimtionTest, FourSpritesAtTenFpsShowEachFrameAndStopOnTheLast) {
    // Enabling the animation has to switch its renderer back on, so it is turned off first.
    renderer->SetEnabled(false);
    go->SetActive(true);
    EXPECT_TRUE(renderer->enabled());
    EXPECT_EQ(Shown(), 0);
    for (int expected : {1, 2, 3}) {
        // Checked before each step: playback is still on until the step that shows sprite 3.
        EXPECT_TRUE(animation->playing);
        Step(0.1f);
        EXPECT_EQ(Shown(), expected);
    }
    EXPECT_FALSE(animation->playing);
    StepFrames(5, 0.1f);
    EXPECT_EQ(Shown(), 3);
}

TEST_F(FrameAnimtionTest, AJumpPastTheEndWrapsAndPlaysOnUntilAStepLandsOnTheLast) {
    go->SetActive(true);
    // 0.5 s is five frames, and 5 mod 4 is 1. The last sprite was jumped over, not landed on, so
    // playback goes on.
    Step(0.5f);
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(animation->playing);
    // 2.5 frames more make 7.5, which wraps to 3.5: index 3, the last, and playback ends.
    Step(0.25f);
    EXPECT_EQ(Shown(), 3);
    EXPECT_FALSE(animation->playing);
}

TEST_F(FrameAnimtionTest, LoopingKeepsCyclingAndEnablingRestarts) {
    animation->loop = true;
    go->SetActive(true);
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        Step(0.1f);
        shown.push_back(Shown());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0, 1}));
    EXPECT_TRUE(animation->playing);
    go->SetActive(false);
    go->SetActive(true);
    EXPECT_EQ(Shown(), 0);
    // Half a frame after the restart is still sprite 0. Had the old 0.5 s been kept, 5.5 frames
    // would wrap to sprite 1.
    Step(0.05f);
    EXPECT_EQ(Shown(), 0);
}

class UIAnimationTest : public KXTest::EngineFixture {
protected:
    UIAnimationTest() {
        go->SetActive(false);
        // Counts finished runs, so a test can tell one callback from a repeated one.
        animation->animFinish = [this] { ++finished; };
    }
    int Shown(const std::vector<std::shared_ptr<Sprite>>& frames) const {
        return IndexOf(frames, image->sprite());
    }

    GameObject* go = GameObject::Create<RectTransform>("Loading");
    Image* image = go->AddComponent<Image>();
    KX::UIAnimation* animation = go->AddComponent<KX::UIAnimation>();
    int finished = 0;
};

TEST_F(UIAnimationTest, AFrameAdvancesTheClockByAtMost33Milliseconds) {
    const auto frames = Sprites(2);
    animation->SetFrames(frames);
    EXPECT_EQ(animation->Duration(), 0.1f);
    go->SetActive(true);
    // Three frames count as 0.099 s at most, just short of the 0.1 s per sprite; the fourth brings
    // the clock to 0.132 s and shows the next one.
    StepFrames(3, 0.1f);
    EXPECT_EQ(Shown(frames), 0);
    Step(0.1f);
    EXPECT_EQ(Shown(frames), 1);
}

TEST_F(UIAnimationTest, TwoFrameSetsPlayOneAfterTheOther) {
    const auto first = Sprites(2);
    const auto second = Sprites(2);
    // 1/32 s is 31.25 ms, below the 33 ms cap, so each step counts in full and moves exactly one
    // sprite.
    animation->SetDuration(1.0f / 32);
    animation->SetFrames(first);
    // The second set queues behind the first instead of replacing it.
    animation->SetFrames(second);
    go->SetActive(true);
    Step(0);
    EXPECT_EQ(Shown(first), 0);
    Step(1.0f / 32);
    EXPECT_EQ(Shown(first), 1);
    Step(1.0f / 32);
    EXPECT_EQ(Shown(second), 0);
    // Passing from one set to the next is not a finish; the callback waits for the end of the last
    // set.
    EXPECT_EQ(finished, 0);
    Step(1.0f / 32);
    EXPECT_EQ(Shown(second), 1);
    EXPECT_FALSE(animation->Playing());
    EXPECT_EQ(finished, 1);
    StepFrames(3, 1.0f / 32);
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationTest, ASingleFrameRunFinishesOnItsFirstFrame) {
    const auto frames = Sprites(1);
    go->SetActive(true);
    animation->SetFrames(frames);
    // With one sprite the first frame is also the last, so the run ends as soon as it is shown.
    Step();
    EXPECT_EQ(Shown(frames), 0);
    EXPECT_FALSE(animation->Playing());
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationTest, AJumpPastTheEndWrapsUntilAStepLandsOnTheLastFrame) {
    const auto frames = Sprites(3);
    animation->SetDuration(1.0f / 128);
    animation->SetFrames(frames);
    go->SetActive(true);
    // Four sprite times pass in one step: 4 mod 3 is 1, so the end is jumped over. The next step
    // makes 8, and 8 mod 3 is 2, the last sprite.
    Step(1.0f / 32);
    EXPECT_EQ(Shown(frames), 1);
    EXPECT_TRUE(animation->Playing());
    Step(1.0f / 32);
    EXPECT_EQ(Shown(frames), 2);
    EXPECT_EQ(finished, 1);
}

TEST_F(UIAnimationTest, ReplayRestartsTheClockAndClearingReplacesTheFrames) {
    const auto frames = Sprites(2);
    animation->SetDuration(1.0f / 32);
    animation->SetFrames(frames);
    go->SetActive(true);
    StepFrames(2, 1.0f / 32);
    EXPECT_FALSE(animation->Playing());
    animation->Replay();
    EXPECT_TRUE(animation->Playing());
    // Half a sprite's time, so the first one still shows if the clock really went back to zero.
    Step(1.0f / 64);
    EXPECT_EQ(Shown(frames), 0);
    EXPECT_TRUE(animation->Playing());

    const auto other = Sprites(2);
    // Without clearing, the new set would wait behind the old one. Afterwards its first sprite
    // shows at once, with no frame stepped.
    animation->ClearCacheFrames();
    animation->SetFrames(other);
    EXPECT_EQ(Shown(other), 0);
    animation->SetLoop(true);
    // Four steps pass the end of a two-sprite set more than once, and looping keeps it playing.
    StepFrames(4, 1.0f / 32);
    EXPECT_TRUE(animation->Playing());
}

} // namespace
