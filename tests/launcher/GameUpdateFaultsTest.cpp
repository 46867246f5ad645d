// Faults during the real online road: the content server gone mid-download, a file whose hash is wrong,
// a full disk, and server answers that are not what they claim. Each ends in the failed dialog with the
// error logged, never in a crash or a half-applied update; nginx serves the content where a studio's
// CDN would, and a later run resumes what was cut.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

#include "OnlineFlow.h"
#include "platform/packages/PackSys.h"
#include "support/NginxProcess.h"

using Engine::LogType;
using KXTest::NginxProcess;

namespace {

class GameUpdateFaultsTest : public KXTest::OnlineFlowFixture {
protected:
    // The name is looked up in the published manifest by its code_ prefix, so PublishBoth must
    // have run first. Without a match the path is empty.
    std::filesystem::path CodeBundleOnCdn() const {
        for (const auto& bundle : base.manifest.Bundles())
            if (bundle.fileName.starts_with("code_")) return cdnFolder() / bundle.fileName;
        return {};
    }
    // Hex form of the same bundle's hash. The tests join it to CacheBundles() to check that no
    // finished copy of the bundle was stored.
    std::string CodeBundleHash() const {
        for (const auto& bundle : base.manifest.Bundles())
            if (bundle.fileName.starts_with("code_")) return PackSys::ToHex(bundle.fileHash);
        return {};
    }
    std::filesystem::path CacheBundles() const {
        return persistentData() / "pks" / "BasePackage" / "bundles";
    }
    bool PartialInCache() const {
        // With an error code the iterator over a folder that does not exist yet is simply empty
        // instead of throwing, so this can be polled before the first download creates the cache.
        // An empty .part file does not count, as it holds no bytes to resume from.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(CacheBundles(), error))
            if (entry.path().extension() == ".part" && entry.file_size() > 0) return true;
        return false;
    }
    // The road ended in the failed dialog, with nothing of DefaultPackage and no game entry.
    void ExpectFailedRoad(const GameUpdate* launcher, const std::string& errorStart) {
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The started flag is needed as well: before the launcher starts, neither sequence
                // is running, and the two other conditions alone could already hold.
                return launcher->started && !launcher->IsStartSequenceRunning() &&
                       !launcher->IsUpdateFlowRunning();
            },
            30));
        EXPECT_TRUE(launcher->IsDownloadFailedShown());
        EXPECT_FALSE(launcher->GameEntered());
        EXPECT_FALSE(GameUpdate::IsReady());
        EXPECT_EQ(PackSys::GetPackage("DefaultPackage"), nullptr);
        const auto errors = log().Messages(LogType::Exception);
        // Exactly one exception may be logged, and the check must be fatal because errors[0] is
        // read next. Only the start of the text is compared, so the detail after it may vary.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with("Exception: " + errorStart)) << errors[0];
    }
    // As the next start of the app: a fresh engine and manager on the same folders.
    void NextRun() {
        // The files on disk stay, which is what lets a later run resume. The package system and
        // the ready flag are static state and are reset by hand. The log is cleared last, so
        // messages from the restart do not count towards the next run.
        Restart();
        PackSys::Destroy();
        GameUpdate::SetIsReady(false);
        statusLines.clear();
        log().Clear();
    }
};

} // namespace

TEST_F(GameUpdateFaultsTest, NginxGoneMidDownloadFailsCleanlyAndTheNextRunResumesWithARange) {
    if (!NginxProcess::Program()) GTEST_SKIP() << "nginx is not installed (./kx deps installs nginx-light)";
    PublishBoth();
    auto nginx = std::make_unique<NginxProcess>(cdnFolder(), KXTest::NginxOptions{20000, 10000});
    StartCdn(nginx->Url("/content"));
    auto* launcher = StartOnline();
    // Waits until some bytes are in the cache, so that stopping the server cuts a transfer already
    // under way instead of refusing the first connection.
    ASSERT_TRUE(PumpUntil([&] { return PartialInCache(); }, 20));
    nginx->Stop();
    ExpectFailedRoad(launcher, "Download package resources failed: ");
    EXPECT_FALSE(std::filesystem::exists(CacheBundles() / CodeBundleHash()));
    const auto errors = log().Messages(LogType::Error);
    EXPECT_NE(std::find_if(errors.begin(), errors.end(),
                           [&](const std::string& e) {
                               return e.starts_with("[UpdateLauncher] Download failed. file:" +
                                                    CodeBundleOnCdn().filename().string() +
                                                    " error:network error: ");
                           }),
              errors.end());

    NextRun();
    nginx = std::make_unique<NginxProcess>(cdnFolder());
    StartCdn(nginx->Url("/content"));
    launcher = StartOnline();
    ASSERT_TRUE(RunUntilSettled(launcher, 30));
    ASSERT_TRUE(launcher->GameEntered()) << launcher->showText;
    const auto requests = nginx->Requests();
    const auto code = "/content/" + CodeBundleOnCdn().filename().string();
    // Finds the first request for the code bundle in the second run, the one that has to carry the
    // Range header.
    const auto resumed =
        std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == code; });
    ASSERT_NE(resumed, requests.end());
    // 206 is Partial Content: the launcher asked for a byte range and the server sent just that. A
    // download from the beginning would have been answered with 200.
    EXPECT_EQ(resumed->status, 206);
    EXPECT_TRUE(resumed->range.starts_with("bytes=")) << resumed->range;
}

TEST_F(GameUpdateFaultsTest, AFileWithTheWrongHashFailsAfterTheRetries) {
    PublishBoth();
    {
        // Opening for both reading and writing keeps the file from being truncated, so one byte at
        // offset 1000 is replaced and the length stays right; the size alone cannot reveal the
        // damage. The inner scope closes the file, and so flushes it, before the server starts.
        std::fstream bundle(CodeBundleOnCdn(), std::ios::in | std::ios::out | std::ios::binary);
        bundle.seekp(1000);
        bundle.put('#');
    }
    StartCdn();
    auto* launcher = StartOnline();
    ExpectFailedRoad(launcher, "Download package resources failed: ");
    const auto errors = log().Messages(LogType::Error);
    const auto perFile = std::count_if(errors.begin(), errors.end(), [&](const std::string& e) {
        return e.starts_with(
            "[UpdateLauncher] Download failed. file:" + CodeBundleOnCdn().filename().string() + " error:");
    });
    // One line for the first attempt and one for each retry: with failedTryAgain at 3, for
    // example, there would be 4.
    EXPECT_EQ(perFile, 1 + launcher->failedTryAgain);
    EXPECT_FALSE(std::filesystem::exists(CacheBundles() / CodeBundleHash()));
}

TEST_F(GameUpdateFaultsTest, AFullDiskFailsTheDownloadAndKeepsNothingHalfWritten) {
    // Publishing has to come before the limit below, which would stop the 40 KB bundle from being
    // written to the content folder too.
    PublishBoth();
    StartCdn();
    // Files may not grow past 20000 bytes while the launcher runs: the 40 KB bundle cannot be stored.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the limit raises SIGXFSZ, which by default ends the process. When it is ignored,
    // the write fails with an error instead, and that is the failure the launcher has to handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, an ordinary process may raise
    // it again afterwards.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    auto* launcher = StartOnline();
    const bool ended = PumpUntil(
        [&] {
            return launcher->started && !launcher->IsStartSequenceRunning() &&
                   !launcher->IsUpdateFlowRunning();
        },
        30);
    // Restored before any assertion, because a fatal one would return and leave the whole test
    // process limited. The limit goes before the signal handler, so the default action is never in
    // force together with the small limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(ended);
    // The road has already ended, so the wait inside is met at once and only the checks remain.
    ExpectFailedRoad(launcher, "Download package resources failed: ");
    EXPECT_FALSE(std::filesystem::exists(CacheBundles() / CodeBundleHash()));
}

TEST_F(GameUpdateFaultsTest, ServerAnswersThatAreNotWhatTheyClaimEndInTheFailedDialog) {
    struct Case {
        std::string name;
        // Damages the published files after PublishBoth and before the server starts.
        std::function<void(const std::filesystem::path& cdn)> spoil;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"manifest that does not restore",
         [](const std::filesystem::path& root) {
             // The file begins with the two gzip signature bytes, but what follows is no gzip
             // stream, so the fault shows only when the content is unpacked.
             std::ofstream(root / "BasePackage_1.0.0.manifest", std::ios::binary | std::ios::trunc)
                 << "\x1f\x8b garbage";
         },
         "Update package manifest failed: "},
        {"version text that is not a version",
         [](const std::filesystem::path& root) {
             // The version becomes part of the manifest's file name, as in
             // BasePackage_1.0.0.manifest, so text shaped like a path must be refused at the
             // version step. The expected error is therefore the version one and not the manifest
             // one.
             std::ofstream(root / "BasePackage.version", std::ios::trunc) << "../../etc/passwd";
         },
         "Request package version failed: "},
    };
    for (const auto& c : cases) {
        PublishBoth();
        c.spoil(cdnFolder());
        StartCdn();
        auto* launcher = StartOnline();
        // Adds the case name to failures reported from inside ExpectFailedRoad, whose own lines
        // are the same for both cases.
        SCOPED_TRACE(c.name);
        ExpectFailedRoad(launcher, c.error);
        // The server goes before its folder is deleted. NextRun keeps files on disk, so both the
        // content and the package cache are removed here, or the next case would start with
        // spoiled or cached data.
        cdn.reset();
        NextRun();
        std::filesystem::remove_all(cdnFolder());
        std::filesystem::remove_all(persistentData() / "pks");
    }
}
