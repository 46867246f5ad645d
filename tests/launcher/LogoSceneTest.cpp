/*
 * Steps a loaded logo scene through chosen frame times and checks when it asks for the "Update"
 * scene and how it shows its splash picture. The fixture registers a counting callback under that
 * scene name before it loads Logo.json, so a scene change shows up as a number and no launcher
 * starts. The tests share that counter and the found LogoScene component.
 */
#include <gtest/gtest.h>

#include "LauncherScene.h"
#include "launcher/LogoScene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/RectTransform.h"
#include "support/Pictures.h"

namespace {

class LogoSceneTest : public KXTest::LauncherSceneFixture {
protected:
    LogoSceneTest() {
        Engine::SceneManager::RegisterScene("Update", [this](Engine::Scene&) { ++updateLoads; });
        Engine::SceneFile::LoadFile(SceneFolder() / "Logo.json");
        logo = Engine::GameObject::Find("Logo")->GetComponent<LogoScene>();
    }
    int updateLoads = 0;
    LogoScene* logo = nullptr;
};

} // namespace

TEST_F(LogoSceneTest, LoadsUpdateOnceOnTheFirstFramePastTwoSeconds) {
    StepFrames(4, 0.5f); // the sum is exactly 2
    EXPECT_EQ(updateLoads, 0);
    // The fifth frame brings the total to 2.5 seconds, the first sum past 2. The five frames after
    // it must not load the scene again.
    Step(0.5f);
    EXPECT_EQ(updateLoads, 1);
    StepFrames(5, 0.5f);
    EXPECT_EQ(updateLoads, 1);
}

TEST_F(LogoSceneTest, SplashTakesItsPictureSizeAndGrowsByATenth) {
    ASSERT_TRUE(
        KXTest::WritePicture(streamingAssets() / "gamesplash.png", KXTest::PictureFormat::Png, 320, 180));
    // The scene file was loaded in the fixture's constructor, before the picture existed, so the
    // test waits for the texture to arrive.
    ASSERT_TRUE(PumpUntil([&] { return logo->logoTexture && logo->logoTexture->texture() != nullptr; }));
    auto* widget = logo->logoTexture.get();
    EXPECT_EQ(widget->color(), Engine::Color(1, 1, 1, 1));
    EXPECT_EQ(widget->rectTransform()->sizeDelta(), Engine::Vector2(320, 180));
    // Held before two seconds of frame time pass, so the scene stays.
    StepFrames(2, 0.3f);
    const float grown = widget->transform()->localScale().x;
    // At 0.6 seconds the growth is under way but not finished, so the scale lies strictly between
    // its two ends.
    EXPECT_GT(grown, 1.0f);
    EXPECT_LT(grown, 1.1f);
    EXPECT_EQ(widget->transform()->localScale().z, 1.0f);
}

TEST_F(LogoSceneTest, WithoutASplashTheSceneStillChangesOnTime) {
    // The single warning marks the failed picture load. Alpha 0 then keeps the empty widget
    // invisible.
    ASSERT_TRUE(PumpUntil([&] { return log().Messages(Engine::LogType::Warning).size() == 1; }));
    EXPECT_EQ(logo->logoTexture->texture(), nullptr);
    EXPECT_EQ(logo->logoTexture->color().a, 0.0f);
    StepFrames(5, 0.5f);
    EXPECT_EQ(updateLoads, 1);
}
