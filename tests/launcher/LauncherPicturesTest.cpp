// The launcher's own scenes as they are drawn: headless at 1920x1080 with the software renderer,
// against committed pictures (tolerance in support/GoldenImage.h), and its spinner turning on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "LauncherScene.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UIRawImage.h"
#include "launcher/LogoScene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/ui/Image.h"
#include "support/GoldenImage.h"
#include "support/Pictures.h"
#include "support/RenderAssets.h"

using Engine::NetworkReachability;

namespace {

const std::filesystem::path Goldens = std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/render";

// Each picture test brings a scene to a repeatable state and then compares a single frame with the
// committed picture of the given name.
class LauncherPicturesTest : public KXTest::LauncherSceneFixture {
protected:
    LauncherPicturesTest() : renderer(Engine::ScreenRenderer::Headless(1920, 1080)) {}

    ::testing::AssertionResult Matches(const std::string& name) {
        // Draws the scene as it stands, without stepping the engine, so a rotation set by
        // HoldSpinner just before is still there in the compared pixels.
        renderer->DrawFrame();
        return KXTest::MatchesGolden(renderer->Pixels(), 1920, 1080, Goldens / (name + ".png"));
    }
    // The spinner sprite the app ships, as kx-paint draws it for the demo.
    void AddPaintedSpinner() {
        const auto file = dataDir() / "loading_circle.png";
        const std::string paint = std::string(KX_BINARY_DIR "/bin/kx-paint --spinner ") + file.string();
        // A non-zero status from the painter fails the test. The fatal assertion leaves just this
        // helper, so the calling test carries on after it.
        ASSERT_EQ(std::system(paint.c_str()), 0);
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // The texture starts as 0 by 0 and takes its size from the decoded file. The sprite's rect
        // below therefore has to be made after LoadImage, or it would cover nothing.
        auto texture = std::make_shared<Engine::Texture2D>(0, 0);
        ASSERT_TRUE(texture->LoadImage(bytes));
        Engine::Resources::Add<Engine::Sprite>(
            "ui/loading_circle",
            Engine::Sprite::Create(texture, Engine::Rect(0, 0, static_cast<float>(texture->width()),
                                                         static_cast<float>(texture->height()))));
    }
    // The screen without network (the flow waits), its background picture arrived, spinner stepped.
    GameUpdate* WaitingScreen() {
        // The sprite, the background file and the missing network are all in place before the
        // scene loads, so the launcher's first frame already meets them.
        AddPaintedSpinner();
        // 192 by 108 is a tenth of the screen's width and height, so the picture has the same 16:9
        // shape as the screen.
        EXPECT_TRUE(
            KXTest::WritePicture(streamingAssets() / "loading.jpg", KXTest::PictureFormat::Jpeg, 192, 108));
        Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
        auto* launcher = LoadUpdateScene();
        // The launcher starts and binds its controls in this frame. The wait below reads imgBG
        // without a null check, so the step has to come first.
        Step();
        EXPECT_TRUE(PumpUntil([&] { return launcher->imgBG->targetTexture() != nullptr; }));
        return launcher;
    }
    // The spinner at a fixed angle, whatever the frames before took.
    static void HoldSpinner(GameUpdate* launcher) {
        // Replaces the rotation instead of adding to it. A later step would turn the spinner
        // again, so this belongs after the last step and before the drawing.
        launcher->imgCircle->transform()->SetLocalRotation(Engine::Quaternion::Euler(0, 0, -30));
    }

    std::unique_ptr<Engine::ScreenRenderer> renderer;
};

TEST_F(LauncherPicturesTest, LogoScene) {
    ASSERT_TRUE(KXTest::WritePicture(streamingAssets() / "gamesplash.png", KXTest::PictureFormat::Png, 640, 360));
    // The scene is registered with an empty builder, so a change to "Update" would bring no
    // launcher into this test.
    Engine::SceneManager::RegisterScene("Update", [](Engine::Scene&) {});
    Engine::SceneFile::LoadFile(SceneFolder() / "Logo.json");
    auto* logo = Engine::GameObject::Find("Logo")->GetComponent<LogoScene>();
    // The check covers two stages: logoTexture may not be bound yet, and once it is, its picture
    // may still be on the way.
    ASSERT_TRUE(PumpUntil([&] { return logo->logoTexture && logo->logoTexture->texture() != nullptr; }));
    // Half-way through the splash's growth, counted from the frame its picture arrived.
    StepFrames(10, 0.1f);
    EXPECT_TRUE(Matches("LauncherLogo"));
}

TEST_F(LauncherPicturesTest, LoadingScreenMidDownload) {
    auto* launcher = WaitingScreen();
    PackSys::DownloadProgressData progress;
    progress.PackageName = "DefaultPackage";
    progress.TotalDownloadCount = 20;
    progress.CurrentDownloadCount = 9;
    progress.TotalDownloadBytes = 4 * 1024 * 1024;
    // 1887437 of 4194304 bytes is 45 percent, the same share as 9 of 20 files, so the bar and both
    // parts of the text describe one moment: 1.80 of 4.00 m.
    progress.CurrentDownloadBytes = 1887437;
    launcher->OnDownloadProgress(progress);
    // This frame lets the screen take in the new progress. It also turns the spinner, which is why
    // the angle is fixed afterwards.
    Step();
    HoldSpinner(launcher);
    EXPECT_TRUE(Matches("LauncherLoadingMidDownload"));
}

TEST_F(LauncherPicturesTest, DownloadConfirmationDialog) {
    auto* launcher = WaitingScreen();
    launcher->SetDownloadText("当前处于非wifi环境，是否继续下载？\n需要下载4.25m的资源");
    // The dialog is shown without WaitForDownloadConfirmation, so no answer is pending and the
    // test is about its look alone.
    launcher->ShowDownloadConfirm(true);
    Step();
    HoldSpinner(launcher);
    EXPECT_TRUE(Matches("LauncherDownloadConfirm"));
}

TEST_F(LauncherPicturesTest, DownloadFailedDialog) {
    auto* launcher = WaitingScreen();
    launcher->ShowDownloadFailed();
    Step();
    HoldSpinner(launcher);
    EXPECT_TRUE(Matches("LauncherDownloadFailed"));
}

// The mark's direction seen from the spinner's centre on screen, in degrees anticlockwise from +x.
double MarkAngle(const std::vector<std::uint8_t>& rgba, Engine::Vector2 centre) {
    const RenderTest::Picture picture{1920, 1080, rgba};
    // The direction comes from the average position of the red pixels relative to the centre. An
    // average offset of (0, 40), for example, gives 90 degrees.
    double sumX = 0, sumY = 0;
    int count = 0;
    const int cx = static_cast<int>(centre.x);
    const int cy = static_cast<int>(centre.y);
    // The search covers a square reaching 140 pixels each way from the centre, cut at the
    // picture's edges so that no pixel outside 1920x1080 is asked for.
    for (int y = std::max(0, cy - 140); y < std::min(1080, cy + 140); ++y)
        for (int x = std::max(0, cx - 140); x < std::min(1920, cx + 140); ++x) {
            const auto p = picture.At(x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) {
                // Half a pixel is added because a pixel's middle lies there; without it the
                // average would be shifted and the angle slightly off.
                sumX += x + 0.5 - centre.x;
                sumY += y + 0.5 - centre.y;
                ++count;
            }
        }
    // With too few red pixels the average would not give a dependable direction, and with none
    // there would be nothing to divide by.
    EXPECT_GT(count, 20);
    return std::atan2(sumY / count, sumX / count) * Engine::Mathf::Rad2Deg;
}

TEST_F(LauncherPicturesTest, SpinnerShows150DegreesAfterHalfASecond) {
    RenderTest::AddAssets();
    Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
    auto* launcher = LoadUpdateScene();
    Step();
    auto* spinner = Engine::GameObject::Find("ImgCircle");
    // The sprite from the test assets carries the red mark that MarkAngle looks for.
    spinner->GetComponent<Engine::Image>()->SetSprite(Engine::Resources::Load<Engine::Sprite>("render/spinner"));
    // In the middle and larger, so the mark's direction is measured to a fraction of a degree.
    auto* place = static_cast<Engine::RectTransform*>(spinner->transform());
    place->SetAnchorMin({0.5f, 0.5f});
    place->SetAnchorMax({0.5f, 0.5f});
    place->SetAnchoredPosition({0, 0});
    place->SetSizeDelta({256, 256});
    const auto corners = static_cast<Engine::RectTransform*>(spinner->transform())->GetWorldCorners();
    // The midpoint of two opposite corners is the rect's middle at whatever angle the spinner has
    // reached by now. Both measurements use this one point.
    const Engine::Vector2 centre((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2);
    renderer->DrawFrame();
    // The first step has already turned the spinner by some amount, so the starting angle is
    // measured and cancels out in the difference.
    const double before = MarkAngle(renderer->Pixels(), centre);
    // 30 frames of 1/60 second make half a second, in which 300 degrees a second come to 150.
    StepFrames(30, 1.0f / 60.0f);
    renderer->DrawFrame();
    // Angles from atan2 lie between -180 and 180, so the difference can wrap. With -100 before and
    // 110 after it is -210; adding 720 gives 510, which is 150 modulo 360.
    const double after = MarkAngle(renderer->Pixels(), centre);
    // Clockwise on screen.
    EXPECT_NEAR(std::fmod(before - after + 720.0, 360.0), 150.0, 1.0);
    ASSERT_NE(launcher, nullptr);
    // The assets were added to the shared resources, so they are dropped here to keep them out of
    // later tests.
    Engine::Resources::Clear();
}

} // namespace
