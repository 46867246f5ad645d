/*
 * Checks the process-wide application and screen state, which a single Configure call sets and
 * static accessors read back. Because that state outlives a test, the fixture configures defaults
 * after each one, and several tests rely on starting from them. Some values can also be changed
 * later through their own setters, and another Configure call puts those back too.
 */
#include <gtest/gtest.h>

#include "platform/base/Errors.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/render/Screen.h"

namespace KXTest {
namespace {

using Engine::Application;
using Engine::NetworkReachability;
using Engine::Screen;

class ApplicationTest : public testing::Test {
protected:
    void TearDown() override { Application::Configure({}); }
};

TEST_F(ApplicationTest, ConfigureSetsWhatTheAppKnows) {
    Engine::ApplicationSettings settings;
    settings.identifier = "com.example.game";
    settings.version = "2.3.4";
    settings.streamingAssetsPath = "/app/assets";
    settings.persistentDataPath = "/data/game";
    settings.runInBackground = true;
    settings.screenWidth = 720;
    settings.screenHeight = 1280;
    Application::Configure(settings);

    EXPECT_EQ(Application::identifier(), "com.example.game");
    EXPECT_EQ(Application::version(), "2.3.4");
    EXPECT_EQ(Application::streamingAssetsPath(), "/app/assets");
    EXPECT_EQ(Application::persistentDataPath(), "/data/game");
    EXPECT_TRUE(Application::runInBackground());
    EXPECT_EQ(Screen::width(), 720);
    EXPECT_EQ(Screen::height(), 1280);
    // This does not come from the settings above, so the expectation holds only where the tests
    // run as a Linux player.
    EXPECT_EQ(Application::platform(), Engine::RuntimePlatform::LinuxPlayer);
}

TEST_F(ApplicationTest, ReachabilityCanBeChosenAndChangedWhileRunning) {
    Engine::ApplicationSettings settings;
    settings.internetReachability = NetworkReachability::NotReachable;
    Application::Configure(settings);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);

    // The setter takes effect at once, without another Configure call.
    Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);

    // What the device says is never the carrier network on this platform.
    Application::SetInternetReachability(std::nullopt);
    // With nullopt the chosen value no longer applies. The real answer depends on the machine
    // running the test, so only the carrier value can be ruled out.
    EXPECT_NE(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

TEST_F(ApplicationTest, QuitIsAFlagForTheFrameLoopThatConfigureClears) {
    EXPECT_FALSE(Application::QuitRequested());
    // Quit just records the flag and the exit code and then returns; ending the loop is left to
    // whoever polls QuitRequested.
    Application::Quit(3);
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_EQ(Application::exitCode(), 3);

    Application::Configure({});
    EXPECT_FALSE(Application::QuitRequested());
    EXPECT_EQ(Application::exitCode(), 0);
}

TEST_F(ApplicationTest, ScreenSleepTimeout) {
    // The plain numbers are pinned because sleepTimeout() is compared with them as an integer
    // below.
    EXPECT_EQ(Engine::SleepTimeout::NeverSleep, -1);
    EXPECT_EQ(Engine::SleepTimeout::SystemSetting, -2);
    EXPECT_EQ(Screen::sleepTimeout(), Engine::SleepTimeout::SystemSetting);
    Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);
    EXPECT_EQ(Screen::sleepTimeout(), -1);
    Application::Configure({});
    EXPECT_EQ(Screen::sleepTimeout(), Engine::SleepTimeout::SystemSetting);
    // A negative size is refused with an exception.
    EXPECT_THROW(Screen::SetResolution(-1, 10), Base::ArgumentOutOfRangeException);
}

} // namespace
} // namespace KXTest
