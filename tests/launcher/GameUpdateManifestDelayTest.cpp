// A content server whose version file names a manifest it does not serve yet (an edge that has the new
// version file before the new manifest): the package asks again with growing pauses on the engine clock,
// then the launcher plays a complete installed version, or shows the failed dialog when there is none.
#include <gtest/gtest.h>

#include <mutex>

#include "OnlineFlow.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PackSys.h"
#include "support/LocalHttpServer.h"

using Engine::LogType;
using KXTest::Rule;

namespace {

class GameUpdateManifestDelayTest : public KXTest::OnlineFlowFixture {
protected:
    // The content folder at "/content", with the manifest of `version` of "BasePackage" answered 404
    // `missingTimes` times (always when negative) before it is served.
    void ServeWithLateManifest(const std::string& version, int missingTimes) {
        const std::string path = "/content/BasePackage_" + version + ".manifest";
        const auto file = cdnFolder() / ("BasePackage_" + version + ".manifest");
        content.ServeFolder("/content", cdnFolder());
        content.On(path, [this, file, missingTimes](const KXTest::RecordedRequest&) {
            std::lock_guard lock(mutex);
            askedAt.push_back(clock().Now());
            if (missingTimes < 0 || static_cast<int>(askedAt.size()) <= missingTimes)
                return KXTest::Answer{.status = 404, .body = "not found"};
            const auto bytes = PackSys::ReadWholeFile(file);
            return KXTest::Answer{.body = std::string(bytes->begin(), bytes->end()),
                                  .headers = {{"Content-Type", "application/octet-stream"}}};
        });
        StartCdn(content.Url("/content"));
    }
    std::vector<double> AskedAt() {
        std::lock_guard lock(mutex);
        return askedAt;
    }
    std::vector<std::string> WarningsWith(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& line : log().Messages(LogType::Warning))
            if (line.find(text) != std::string::npos) found.push_back(line);
        return found;
    }

    KXTest::LocalHttpServer content;
    std::mutex mutex;
    std::vector<double> askedAt;
};

// The seconds between one ask for the manifest and the next.
std::vector<double> Pauses(const std::vector<double>& times) {
    std::vector<double> pauses;
    for (size_t i = 1; i < times.size(); ++i)
        pauses.push_back(times[i] - times[i - 1]);
    return pauses;
}

} // namespace

TEST_F(GameUpdateManifestDelayTest, AManifestThatArrivesWhileThePackageAsksAgainIsUsed) {
    PublishBoth();
    ServeWithLateManifest("1.0.0", 3);
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher, 40));
    ASSERT_TRUE(launcher->GameEntered()) << launcher->showText;
    EXPECT_FALSE(launcher->IsDownloadFailedShown());
    EXPECT_EQ(Count("[UpdateLauncher] Package manifest updated. version:1.0.0"), 2u);
    EXPECT_EQ(PackSys::GetPackage("BasePackage")->GetPackageVersion(), "1.0.0");

    // Three answers were 404; the pauses before the next asks grew on the engine clock.
    const auto pauses = Pauses(AskedAt());
    ASSERT_EQ(pauses.size(), 3u);
    for (size_t i = 0; i < pauses.size(); ++i)
        EXPECT_GE(pauses[i], double(1 << i) - 1e-6) << "pause " << i;
    EXPECT_EQ(WarningsWith("is not on the server yet").size(), 3u);
    EXPECT_TRUE(WarningsWith("starting the installed version").empty());
}

TEST_F(GameUpdateManifestDelayTest, AManifestThatNeverArrivesStartsTheCompleteInstalledVersion) {
    // 1.0.0 is shipped with the app; the server names 2.0.0 but never serves its manifest.
    PublishBoth(true);
    Publish("BasePackage", {{"Assets/ResourcesAB/Code/Game.dll.bytes", KXTest::Filler(40000, 'h')}},
            {Rule("code", {"Assets/ResourcesAB/"})}, "2.0.0");
    ServeWithLateManifest("2.0.0", -1);
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher, 40));
    ASSERT_TRUE(launcher->GameEntered()) << launcher->showText;
    EXPECT_FALSE(launcher->IsDownloadFailedShown());
    EXPECT_TRUE(GameUpdate::IsReady());
    EXPECT_EQ(PackSys::GetPackage("BasePackage")->GetPackageVersion(), "1.0.0");

    // The first ask and four more, 1 + 2 + 4 + 8 s apart at least; then the installed version.
    const auto pauses = Pauses(AskedAt());
    ASSERT_EQ(pauses.size(), 4u);
    for (size_t i = 0; i < pauses.size(); ++i)
        EXPECT_GE(pauses[i], double(1 << i) - 1e-6) << "pause " << i;
    EXPECT_EQ(WarningsWith("[UpdateLauncher] The content server has no manifest for BasePackage version "
                           "2.0.0 yet; starting the installed version 1.0.0."),
              std::vector<std::string>{"[UpdateLauncher] The content server has no manifest for BasePackage "
                                       "version 2.0.0 yet; starting the installed version 1.0.0."});
    EXPECT_EQ(Count("[UpdateLauncher] Package manifest updated. version:1.0.0"), 1u); // DefaultPackage
    EXPECT_TRUE(log().Messages(LogType::Error).empty());
    // (The game entry itself refuses this unsigned test code afterwards; that is not the update's.)
    for (const auto& line : log().Messages(LogType::Exception))
        EXPECT_EQ(line.find("Update package manifest failed"), std::string::npos) << line;
}

TEST_F(GameUpdateManifestDelayTest, AManifestThatNeverArrivesWithoutAnInstallShowsTheFailedDialog) {
    PublishBoth();
    ServeWithLateManifest("1.0.0", -1);
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher, 40));
    ASSERT_TRUE(PumpUntil([&] { return !launcher->IsUpdateFlowRunning(); }));
    EXPECT_TRUE(launcher->IsDownloadFailedShown());
    EXPECT_FALSE(launcher->GameEntered());
    EXPECT_FALSE(GameUpdate::IsReady());
    EXPECT_EQ(AskedAt().size(), 5u);
    EXPECT_TRUE(WarningsWith("starting the installed version").empty());
    bool reported = false;
    for (const auto& line : log().Messages(LogType::Exception))
        reported |=
            line.find("Update package manifest failed: the manifest cannot be downloaded: HTTP status 404") !=
            std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_EQ(PackSys::GetPackage("DefaultPackage"), nullptr);
}
