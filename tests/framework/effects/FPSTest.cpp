#include "framework/effects/FPS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/text/Text.h"
#include "platform/engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class FPSTest : public KXTest::EngineFixture {
protected:
    // A meter that starts in the next frame.
    static Text* MakeMeter() {
        auto* go = GameObject::Create<RectTransform>("FPS");
        go->SetActive(false);
        auto* text = go->AddComponent<Text>();
        go->AddComponent<KX::FPS>();
        go->SetActive(true);
        return text;
    }
};

TEST_F(FPSTest, CountsFramesOverTheNominalPeriod) {
    // Frames just over 1/60 s: 18 of them pass 0.3 s, and 18 / 0.3f is just below 60. Frames just under:
    // 19 are needed, 19 / 0.3f = 63.3. The first period also counts the frame the meter started in.
    struct Checkpoint {
        int frame;
        std::string text;
    };
    struct Case {
        float frameTime;
        std::vector<Checkpoint> checkpoints;
    };
    const std::vector<Case> cases{
        {0.0167f, {{18, ""}, {19, "FPS:63"}, {36, "FPS:63"}, {37, "FPS:59"}, {54, "FPS:59"}, {55, "FPS:59"}}},
        {0.0166f, {{19, ""}, {20, "FPS:66"}, {38, "FPS:66"}, {39, "FPS:63"}, {58, "FPS:63"}}},
    };
    for (const Case& c : cases) {
        Text* text = MakeMeter();
        int frame = 0;
        for (const Checkpoint& checkpoint : c.checkpoints) {
            while (frame < checkpoint.frame) {
                Step(c.frameTime);
                ++frame;
            }
            EXPECT_EQ(text->text(), checkpoint.text) << c.frameTime << " s frames, frame " << frame;
        }
    }
}

TEST_F(FPSTest, TheTextNeverCatchesTouches) {
    Text* text = MakeMeter();
    EXPECT_TRUE(text->raycastTarget());
    Step();
    EXPECT_FALSE(text->raycastTarget());
}

} // namespace
