// The launcher's screen on its own scene file: what is bound, what the label, bar, spinner and
// background show, and the two dialogs driven through pointer input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "LauncherScene.h"
#include "framework/ui/UIButton.h"
#include "framework/ui/UIImage.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UINode.h"
#include "framework/ui/UIProgress.h"
#include "framework/ui/UIRawImage.h"
#include "platform/engine/render/Texture2D.h"
#include "support/ExpectNear.h"
#include "support/Pictures.h"

using Engine::NetworkReachability;

namespace {

class LauncherScreenTest : public KXTest::LauncherSceneFixture {
protected:
    // No network: the launcher stays on its screen and the start sequence never begins.
    GameUpdate* WaitingLauncher() {
        // The network is taken away before the scene loads, since the launcher starts in the step
        // below. After that step its controls are bound and can be read directly.
        Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
        auto* launcher = LoadUpdateScene();
        Step();
        return launcher;
    }
};

} // namespace

TEST_F(LauncherScreenTest, BindsEveryControlByNameWithDialogsHidden) {
    auto* launcher = WaitingLauncher();
    ASSERT_NE(launcher, nullptr);
    // Compared apart from the list below, whose entries are cast to components; this one is a game
    // object itself.
    EXPECT_EQ(launcher->eventSystemObj, Engine::GameObject::Find("EventSystem"));
    const std::vector<std::pair<Engine::Object*, std::string>> bound = {
        {launcher->downloadConfirm.get(), "Dialogtongyongtishi"},
        {launcher->labDownloadText.get(), "UILabel-1945296"},
        {launcher->btnCancelDownload.get(), "UIButton2"},
        {launcher->btnConfirmDownload.get(), "UIButton1"},
        {launcher->downloadFailed.get(), "DownloadFail"},
        {launcher->btnDownloadFailedConfirm.get(), "UIButton111"},
        {launcher->imgBG.get(), "UIRawImage-10221654"},
        {launcher->progressBar.get(), "ProgressBar"},
        {launcher->labUpdate.get(), "LabUpdate"},
        {launcher->imgCircle.get(), "ImgCircle"},
    };
    for (const auto& [control, name] : bound) {
        ASSERT_NE(control, nullptr) << name;
        // The cast is valid because the list holds nothing but components. Comparing the owner's
        // name shows that each field got its own control and not a neighbour's.
        EXPECT_EQ(static_cast<Engine::Component*>(control)->gameObject()->name(), name);
    }
    // Both dialogs were bound above although they are hidden, so binding does not depend on a
    // control being shown.
    EXPECT_FALSE(launcher->IsDownloadConfirmShown());
    EXPECT_FALSE(launcher->IsDownloadFailedShown());
    EXPECT_TRUE(log().Messages(Engine::LogType::Error).empty());
}

TEST_F(LauncherScreenTest, WithoutNetworkTheLabelWaitsAndTheSpinnerTurns300DegreesASecond) {
    auto* launcher = WaitingLauncher();
    EXPECT_EQ(launcher->labUpdate->LabelText(), "等待网络连接");
    auto* spinner = launcher->imgCircle->transform();
    // Ten frames of 0.1 second make one second. If the angle goes from 10 to -290, it is read back
    // as 70; 10 - 70 + 720 is 660, which is 300 modulo 360.
    const float before = spinner->localEulerAngles().z;
    StepFrames(10, 0.1f);
    // Clockwise on screen: the z angle falls by 300 per second (read back modulo 360).
    EXPECT_NEAR(std::fmod(before - spinner->localEulerAngles().z + 720.0f, 360.0f), 300.0f, 0.05f);
    // A whole second of frames has passed, and the missing network still holds the start back.
    EXPECT_FALSE(launcher->started);
    EXPECT_EQ(launcher->labUpdate->LabelText(), "等待网络连接");

    launcher->SetProgress(0.25f);
    EXPECT_NEAR(launcher->progressBar->Progress(), 0.25f, 1e-6f);
}

TEST_F(LauncherScreenTest, BackgroundIsInvisibleUntilItsPictureArrives) {
    // The width of 64 is checked at the end to show that this file's picture arrived.
    ASSERT_TRUE(KXTest::WritePicture(streamingAssets() / "loading.jpg", KXTest::PictureFormat::Jpeg, 64, 36));
    Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
    // No step follows the load here, so the very first frame is already watched by the wait below.
    auto* launcher = LoadUpdateScene();
    const Engine::Color shown(1, 1, 1, 1);
    // The picture may arrive in any frame, the first included: until it does, no frame shows the
    // background untinted.
    int framesWithoutPicture = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // The control is not bound until the launcher has started, so there is no colour to check
        // yet.
        if (!launcher->imgBG) return false;
        // The texture is looked at before the colour, so a frame in which the picture has arrived
        // is not judged as one without it.
        if (launcher->imgBG->targetTexture()) return true;
        ++framesWithoutPicture;
        EXPECT_NE(launcher->imgBG->color(), shown) << "frame " << framesWithoutPicture;
        return false;
    }));
    EXPECT_EQ(launcher->imgBG->targetTexture()->width(), 64);
    // Opaque white leaves the picture's own colours unchanged.
    EXPECT_EQ(launcher->imgBG->color(), shown);
}

TEST_F(LauncherScreenTest, DownloadTextAndBarShowTheSameMoment) {
    auto* launcher = WaitingLauncher();
    PackSys::DownloadProgressData data;
    data.TotalDownloadCount = 9;
    data.TotalDownloadBytes = 5'788'140;
    // With 1048576 bytes to the m, 849347 is 0.81 and 5788140 is 5.52. CurrentDownloadCount is
    // left unset and shows as the 0 in "(0/9)".
    data.CurrentDownloadBytes = 849'347;
    launcher->OnDownloadProgress(data);
    // No frame is stepped after the call, so the label and the bar are both read as that one call
    // left them.
    EXPECT_EQ(launcher->labUpdate->LabelText(), "资源下载中0.81/5.52m (0/9)");
    EXPECT_FLOAT_EQ(launcher->progressBar->Progress(), 849'347.0f / 5'788'140.0f);
}

TEST_F(LauncherScreenTest, MissingOrBrokenBackgroundKeepsTheSceneColourWithOneWarning) {
    // The first pass has no file at all and the second a file that cannot be decoded; both must
    // end in the same way.
    for (const bool present : {false, true}) {
        if (present) std::ofstream(streamingAssets() / "loading.jpg") << "not a picture";
        auto* launcher = WaitingLauncher();
        const Engine::Color sceneColour = launcher->imgBG->color();
        // Loading takes several frames of real time, so the warning is waited for and not expected
        // at once.
        ASSERT_TRUE(PumpUntil([&] { return !log().Messages(Engine::LogType::Warning).empty(); }));
        // Further frames give a repeated attempt the chance to log a second warning, which the
        // count below would catch.
        StepFrames(5);
        const auto warnings = log().Messages(Engine::LogType::Warning);
        ASSERT_EQ(warnings.size(), 1u) << present;
        EXPECT_TRUE(warnings[0].starts_with("加载图片失败: ")) << warnings[0];
        EXPECT_NE(warnings[0].find("loading.jpg"), std::string::npos);
        EXPECT_EQ(launcher->imgBG->targetTexture(), nullptr);
        EXPECT_EQ(launcher->imgBG->color(), sceneColour);
        // Restart configures the app with a local network again, so WaitingLauncher has to remove
        // it on each pass. The log is cleared as well, or the first pass's warning would satisfy
        // the second pass's wait.
        Restart();
        log().Clear();
    }
}

TEST_F(LauncherScreenTest, ConfirmWithoutAQuestionOnlyRemembersAndHides) {
    auto* launcher = WaitingLauncher();
    // Nobody has called WaitForDownloadConfirmation, so the click has no waiter to answer and can
    // just store the choice and close the dialog.
    launcher->ShowDownloadConfirm(true);
    Step();
    Click("UIButton1");
    // Click queues the pointer input; the button reacts in this frame.
    Step();
    EXPECT_TRUE(launcher->isSelectDownload);
    EXPECT_FALSE(launcher->IsDownloadConfirmShown());
    EXPECT_FALSE(Engine::Application::QuitRequested());
}

TEST_F(LauncherScreenTest, AnswerReachesTheWaiterOnALaterTurn) {
    struct Case {
        const char* button;
        bool answer;
        bool quits;
    };
    // The confirming button answers true and the app runs on; the cancelling one answers false and
    // asks the app to quit.
    for (const Case c : {Case{"UIButton1", true, false}, Case{"UIButton2", false, true}}) {
        auto* launcher = WaitingLauncher();
        launcher->ShowDownloadConfirm(true);
        // The question has to be open before the click, since this call creates the source through
        // which the answer comes.
        auto answer = launcher->WaitForDownloadConfirmation();
        ASSERT_NE(launcher->downloadConfirmSource, nullptr);
        // Starts as true so that a listener that never ran fails the check below too.
        bool completedInClick = true;
        auto* button = Engine::GameObject::Find(c.button)->GetComponent<KX::UIButton>();
        // Looks at the answer while the click is still being handled. The waiter must not have
        // been resumed inside the button's own handler.
        button->onClick.AddListener([&] { completedInClick = answer.IsCompleted(); });
        Step();
        Click(c.button);
        Step();
        EXPECT_FALSE(completedInClick) << c.button;
        ASSERT_TRUE(StepUntil([&] { return answer.IsCompleted(); }, 3)) << c.button;
        EXPECT_EQ(answer.Result(), c.answer) << c.button;
        // The source is cleared once it has answered, so a later question starts with its own.
        EXPECT_EQ(launcher->downloadConfirmSource, nullptr);
        EXPECT_EQ(launcher->isSelectDownload, c.answer);
        EXPECT_EQ(Engine::Application::QuitRequested(), c.quits) << c.button;
        // The listener refers to this pass's local variables, so the engine and its button are
        // dropped before they go out of scope.
        Restart();
    }
}

TEST_F(LauncherScreenTest, DestroyingTheLauncherWhileAskedAnswersNo) {
    auto* launcher = WaitingLauncher();
    auto answer = launcher->WaitForDownloadConfirmation();
    // The question is still open at this point. Without an answer on destruction, whoever awaits
    // it would never go on.
    Engine::Object::Destroy(launcher->gameObject());
    ASSERT_TRUE(StepUntil([&] { return answer.IsCompleted(); }, 3));
    EXPECT_FALSE(answer.Result());
}

TEST_F(LauncherScreenTest, FailedDialogButtonQuitsTheApp) {
    auto* launcher = WaitingLauncher();
    launcher->ShowDownloadFailed();
    Step();
    // Showing the dialog must not quit by itself; the request may come from the click alone.
    EXPECT_FALSE(Engine::Application::QuitRequested());
    Click("UIButton111");
    Step();
    EXPECT_TRUE(Engine::Application::QuitRequested());
}
