// Removing old versions from the cache: what stays (the version in use, the kept previous ones, open
// bundles), what goes, and a kill in the middle of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/engine/async/MainThread.h"

namespace KXTest {
namespace {

using PackSys::OperationStatus;

// The version is part of each big file's text, so these files differ from one version to the next,
// while text/same.txt does not. A bundle shared by all versions must survive the removal of the
// old ones.
AssetFiles VersionFiles(int version, int count = 3) {
    AssetFiles files;
    for (int i = 0; i < count; ++i)
        files["big/f" + std::to_string(i) + ".txt"] = "file " + std::to_string(i) + " of version " +
                                                       std::to_string(version) + std::string(2000, 'x');
    files["text/same.txt"] = "the same in every version";
    return files;
}

// The hex form of a bundle's hash is its file name in the cache, so the result can be compared
// with a folder listing. A bundle that several builds share appears once.
std::set<std::string> Hashes(const std::vector<BuildResult>& builds) {
    std::set<std::string> hashes;
    for (const auto& build : builds)
        for (const auto& bundle : build.manifest.Bundles())
            hashes.insert(PackSys::ToHex(bundle.fileHash));
    return hashes;
}

// Lists one level, subfolders included, so a comparison for equality also notices leftovers nobody
// expected. A missing folder makes directory_iterator throw.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

class CacheCleanupTest : public PackSysFixture {
protected:
    // The manifest is updated first, so that the downloader fetches what the new version lacks. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    void UpdateAndDownload(const std::shared_ptr<PackSys::AssetPackage>& package, const std::string& version) {
        ASSERT_EQ(UpdateToServerVersion(package), version);
        auto downloader = package->CreateDownloader(10, 3, 60);
        downloader->BeginDownload();
        Await(downloader);
        ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    }
};

TEST_F(CacheCleanupTest, AfterThreeUpdatesOnlyTheKeptVersionsRemain) {
    std::vector<BuildResult> builds;
    builds.push_back(BuildCdn("1", VersionFiles(1)));
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    UpdateAndDownload(package, "1");
    // Each round keeps the version in use and one before it. After round 4 these are 4 and 3;
    // version 1 went in round 3 and version 2 in round 4.
    for (int version = 2; version <= 4; ++version) {
        builds.push_back(BuildCdn(std::to_string(version), VersionFiles(version)));
        UpdateAndDownload(package, std::to_string(version));
        package->ClearUnusedCacheFiles(1);
    }
    // The list counts from 0, so these are versions 3 and 4. The file "index" lies in the same
    // folder as the bundles and belongs to no version, so it has to be added by hand.
    auto expected = Hashes({builds[2], builds[3]});
    expected.insert("index");
    EXPECT_EQ(FilesIn(cacheBundles()), expected);
    const auto manifests = persistentDir() / "pks" / "BasePackage" / "ManifestFiles";
    EXPECT_EQ(FilesIn(manifests), (std::set<std::string>{"BasePackage_3.manifest", "BasePackage_4.manifest"}));
    EXPECT_EQ(LoadText(package, "big/f1.txt"), VersionFiles(4).at("big/f1.txt"));

    // Nothing else to do; then none kept but the version in use.
    EXPECT_EQ(package->ClearUnusedCacheFiles(1).removedFiles, 0);
    EXPECT_EQ(package->ClearUnusedCacheFiles(0).removedFiles, 4); // version 3: three bundles, its manifest
    // After a restart the package knows only what is on disk, so a download count of 0 shows that
    // the cleanup left version 4 complete there.
    RestartPackSys();
    package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "4");
    EXPECT_EQ(package->CreateDownloader(10, 3, 60)->TotalDownloadCount(), 0);
    EXPECT_EQ(LoadText(package, "big/f2.txt"), VersionFiles(4).at("big/f2.txt"));
}

TEST_F(CacheCleanupTest, ABundleTheGameHasOpenStays) {
    auto v1 = BuildCdn("1", VersionFiles(1));
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    UpdateAndDownload(package, "1");
    // The handle has to live until the end of the test, as it is what keeps the bundle open during
    // the cleanup.
    auto open = package->LoadAssetSync("big/f0.txt");
    ASSERT_EQ(open->Status(), OperationStatus::Succeed) << open->Error();
    BuildCdn("2", VersionFiles(2));
    UpdateAndDownload(package, "2");
    package->ClearUnusedCacheFiles(0);
    const auto& bundle = v1.manifest.Bundles()[*v1.manifest.FindAsset("big/f0.txt")];
    EXPECT_TRUE(std::filesystem::exists(cacheBundles() / PackSys::ToHex(bundle.fileHash)));
    // The counterpart: f1 belongs to the same old version but is not open, so its removal shows
    // that the cleanup ran and spared f0 only because of the handle.
    const auto& gone = v1.manifest.Bundles()[*v1.manifest.FindAsset("big/f1.txt")];
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / PackSys::ToHex(gone.fileHash)));
}

// The child of the test below: cleans the cache of every version but the one in use, until it is killed.
TEST(CleanupChild, ClearsOldVersions) {
    const char* root = std::getenv("KX_CLEANUP_CHILD_ROOT");
    const char* cdn = std::getenv("KX_CLEANUP_CHILD_CDN");
    // In an ordinary run the variables are unset and the test skips itself.
    if (!root || !cdn) GTEST_SKIP() << "only run as a child of KillDuringCleanupLosesNothingInUse";
    Engine::MainThread::BindToCurrentThread();
    PackSys::Settings settings;
    settings.persistentDataPath = root;
    settings.streamingAssetsPath = std::string(root) + "/none";
    PackSys::Initialize(settings);
    auto package = PackSys::CreatePackage("BasePackage");
    // The child asks for no version, so the one in use is what initialization finds in the cache.
    auto init = package->InitializeAsync(HostParameters(cdn));
    // Initialization needs the work posted to this thread, so the loop runs it until the operation
    // is done. It gives up after 60000 rounds of 500 microseconds, at least 30 seconds.
    for (int i = 0; i < 60000 && !init->isDone(); ++i) {
        Engine::MainThread::RunPosted();
        usleep(500);
    }
    ASSERT_EQ(init->Status(), OperationStatus::Succeed) << init->Error();
    package->ClearUnusedCacheFiles(0);
}

TEST_F(CacheCleanupTest, KillDuringCleanupLosesNothingInUse) {
    // Many bundles make the cleanup last long enough for the kill to arrive in the middle of it.
    constexpr int Files = 200;
    auto v1 = BuildCdn("1", VersionFiles(1, Files));
    TestCdn cdn(cdnDir());
    StartPackSys();
    {
        auto package = HostPackage(cdn.Root());
        UpdateAndDownload(package, "1");
        BuildCdn("2", VersionFiles(2, Files));
        UpdateAndDownload(package, "2");
    }
    // The parent lets go of the cache before the child starts; two processes cannot use it at
    // once, and the child would wait.
    PackSys::Destroy();
    const auto old = cacheBundles() / PackSys::ToHex(v1.manifest.Bundles()[*v1.manifest.FindAsset("big/f0.txt")].fileHash);
    // True as soon as one bundle of version 1 is missing. The bundle shared with version 2 stays,
    // so it never triggers this.
    auto anyOldGone = [&] {
        for (const auto& bundle : v1.manifest.Bundles())
            if (!std::filesystem::exists(cacheBundles() / PackSys::ToHex(bundle.fileHash))) return true;
        return false;
    };
    const pid_t child = fork();
    if (child == 0) {
        setenv("KX_CLEANUP_CHILD_ROOT", persistentDir().c_str(), 1);
        setenv("KX_CLEANUP_CHILD_CDN", cdn.Root().c_str(), 1);
        // Starts this same test binary again with just the child test, so the child begins with
        // fresh state instead of a copy of the parent's. The filter and the variable names must
        // match that test.
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CleanupChild.ClearsOldVersions", nullptr);
        // Reached only if execl fails. _exit ends the copy without running the parent's exit
        // handlers or going on with the tests.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool exited = false;
    // Ends when the first old bundle disappears, when the child finishes by itself, or after at
    // least 24 seconds (120000 times 200 microseconds).
    for (int i = 0; i < 120000 && !exited && !anyOldGone(); ++i) {
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A child that waitpid has already collected must not be signalled, since its process id may
    // be in use again. After the kill, the wait makes sure the child is gone before the parent
    // opens the cache.
    if (!exited) {
        ::kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    // The version in use is whole: nothing to download, every file reads.
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    EXPECT_EQ(package->CreateDownloader(10, 3, 60)->TotalDownloadCount(), 0);
    // A sample of six files (0, 37, 74, 111, 148, 185) is read; the download count above covers
    // all bundles.
    for (int i = 0; i < Files; i += 37)
        EXPECT_EQ(LoadText(package, "big/f" + std::to_string(i) + ".txt"),
                  VersionFiles(2, Files).at("big/f" + std::to_string(i) + ".txt"));
    // A later cleanup finishes the work.
    package->ClearUnusedCacheFiles(0);
    EXPECT_FALSE(std::filesystem::exists(old));
}

} // namespace
} // namespace KXTest
