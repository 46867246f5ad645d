// The cache under faults that leave whole files behind: a connection dropped after the last byte, a
// complete partial file from an earlier run, damage to a stored file, and a second process on the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/engine/async/MainThread.h"
#include "platform/packages/Sha256.h"

namespace KXTest {
namespace {

using PackSys::OperationStatus;

// The result refers into the build's manifest, so the build must outlive it, and the address must
// exist there.
const PackSys::BundleInfo& BundleWith(const BuildResult& build, const std::string& address) {
    return build.manifest.Bundles()[*build.manifest.FindAsset(address)];
}

class CacheFaultsTest : public PackSysFixture {
protected:
    // Returns the finished downloader without checking its status, which is left to the caller.
    PackSys::DownloaderPtr Download(const std::shared_ptr<PackSys::AssetPackage>& package) {
        auto downloader = package->CreateDownloader(10, 3, 60);
        downloader->BeginDownload();
        Await(downloader);
        return downloader;
    }

    // Files in the cache are named after the hash of their content; the suffix ".part" gives the
    // name of an unfinished download.
    std::filesystem::path CachedFile(const PackSys::BundleInfo& bundle,
                                     const std::string& suffix = "") const {
        return cacheBundles() / (PackSys::ToHex(bundle.fileHash) + suffix);
    }
};

TEST_F(CacheFaultsTest, ConnectionDroppedAfterTheLastByteIsOneFetch) {
    const std::string content = RandomText(30000, 3);
    auto v1 = BuildCdn("1", {{"big/file.txt", content}});
    const auto& bundle = BundleWith(v1, "big/file.txt");
    TestCdn cdn(cdnDir());
    // Every answer carries the whole body and then closes before the chunked body's end.
    cdn.SetFault("/" + bundle.fileName, {.cutAfter = bundle.fileSize});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    auto downloader = Download(package);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    // Exactly one request: the bytes received are complete, so the broken ending must not cause a
    // retry.
    EXPECT_EQ(cdn.RequestCount("/" + bundle.fileName), 1u);
    EXPECT_EQ(LoadText(package, "big/file.txt"), content);
}

TEST_F(CacheFaultsTest, CompletePartialFileFromAnEarlierRunIsStoredWithoutAFetch) {
    const std::string content = RandomText(30000, 4);
    auto v1 = BuildCdn("1", {{"big/file.txt", content}});
    const auto& bundle = BundleWith(v1, "big/file.txt");
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    std::filesystem::create_directories(cacheBundles());
    // A file in the place of an unfinished download, but with all its bytes. It has to be there
    // before the downloader starts, and the folder is created first because nothing has been
    // stored yet.
    std::filesystem::copy_file(cdnDir() / bundle.fileName, CachedFile(bundle, ".part"));
    auto downloader = Download(package);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    // No request at all shows that the bytes on disk were used, and the partial file must be gone
    // once the bundle is stored.
    EXPECT_EQ(cdn.RequestCount("/" + bundle.fileName), 0u);
    EXPECT_FALSE(std::filesystem::exists(CachedFile(bundle, ".part")));
    EXPECT_EQ(LoadText(package, "big/file.txt"), content);
}

TEST_F(CacheFaultsTest, DamagedCachedFileIsFetchedAgainBeforeTheFirstLoad) {
    const std::string content = RandomText(30000, 5);
    auto v1 = BuildCdn("1", {{"big/file.txt", content}});
    const auto& bundle = BundleWith(v1, "big/file.txt");
    TestCdn cdn(cdnDir());
    StartPackSys();
    {
        auto package = HostPackage(cdn.Root());
        ASSERT_EQ(UpdateToServerVersion(package), "1");
        ASSERT_EQ(Download(package)->Status(), OperationStatus::Succeed);
    }
    // A bit inside the bundle's body, and one of the leading bytes no bundle check covers.
    for (const uint64_t offset : {bundle.fileSize / 2, uint64_t{0}}) {
        SCOPED_TRACE(offset);
        // The count includes the first download and earlier rounds, so each round compares with
        // its own starting value: 1 becomes 2, then 2 becomes 3.
        const size_t fetched = cdn.RequestCount("/" + bundle.fileName);
        {
            // One bit is flipped in place. The file keeps its size, so only a check of its content
            // can find the damage. The seekp is needed because get() moved the position and a
            // stream must be repositioned between reading and writing. The block closes the file,
            // and so writes it out, before the restart.
            std::fstream file(CachedFile(bundle), std::ios::in | std::ios::out | std::ios::binary);
            file.seekg(static_cast<std::streamoff>(offset));
            const char c = static_cast<char>(file.get());
            file.seekp(static_cast<std::streamoff>(offset));
            file.put(static_cast<char>(c ^ 0x10));
        }
        RestartPackSys();
        log().Clear();
        auto package = HostPackage(cdn.Root());
        ASSERT_EQ(UpdateToServerVersion(package), "1");
        auto downloader = package->CreateDownloader(10, 3, 60);
        // The damaged bundle counts as missing before anything is loaded, so the repair happens in
        // the normal download and not as a failed load.
        EXPECT_EQ(downloader->TotalDownloadCount(), 1);
        downloader->BeginDownload();
        Await(downloader);
        ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
        EXPECT_EQ(cdn.RequestCount("/" + bundle.fileName), fetched + 1);
        EXPECT_EQ(LoadText(package, "big/file.txt"), content);
        EXPECT_EQ(PackSys::Sha256::OfFile(CachedFile(bundle)), bundle.fileHash);
        // The log was cleared after the restart, so this covers the repair alone: a damaged file
        // is handled without an error line.
        EXPECT_TRUE(log().Messages(Engine::LogType::Error).empty());
    }
}

// Another process holding the cache: the package waits, with a log line, and goes on once it is free.
TEST_F(CacheFaultsTest, SecondProcessWaitsForTheCacheWithALogLine) {
    auto v1 = BuildCdn("1", {{"text/a.txt", "alpha"}});
    TestCdn cdn(cdnDir());
    const auto root = persistentDir() / "pks" / "BasePackage";
    std::filesystem::create_directories(root);
    // Two pipes keep the processes in step: the child reports through the first that it has tried
    // to take the lock, and the parent ends the child by closing its end of the second.
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        ::close(release[1]);
        // The child opens and locks the cache's lock file itself, without PackSys. The folder has
        // to exist by now, which is why it is created before the fork.
        const int fd = ::open((root / "lock").c_str(), O_RDWR | O_CREAT, 0644);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        // Sends 1 if the lock is held and 0 if not. The read then blocks until the parent closes
        // the last writing end; the child had to close its own copy for that to work. Leaving the
        // process releases the lock.
        char c = held ? 1 : 0;
        (void)!::write(locked[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    ::close(release[0]);
    char held = 0;
    // Waits for the child's report, so PackSys starts only after the lock is taken. Otherwise the
    // package might get the cache first.
    ASSERT_EQ(::read(locked[0], &held, 1), 1);
    ASSERT_EQ(held, 1);

    StartPackSys();
    auto package = PackSys::CreatePackage("BasePackage");
    auto init = package->InitializeAsync(HostParameters(cdn.Root()));
    // Twenty frames give initialization the chance to finish wrongly and to write its log line.
    StepFrames(20);
    EXPECT_FALSE(init->isDone());
    EXPECT_TRUE(log().Contains("PackSys BasePackage: the cache " + root.string() +
                               " is in use by another process; waiting for it"));
    ::close(release[1]);
    int status = 0;
    // Once the child has been collected its lock is free, and the pending initialization can
    // complete.
    waitpid(holder, &status, 0);
    Await(init);
    ASSERT_EQ(init->Status(), OperationStatus::Succeed) << init->Error();
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    ASSERT_EQ(Download(package)->Status(), OperationStatus::Succeed);
    EXPECT_EQ(LoadText(package, "text/a.txt"), "alpha");
}

// The parent builds with this text and the children compare against it in processes of their own,
// so a version must give the same text on every call. The second argument runs from 101 to 112,
// one for each version.
std::string VersionFile(int version) {
    return RandomText(200'000, static_cast<uint32_t>(100 + version));
}

// One of the two processes of the test below: brings the package to every version in turn (one the
// other process already went past is refused as a rollback), a new package each round, and fails on any
// download error.
TEST(CacheChild, UpdatesEveryVersion) {
    const char* root = std::getenv("KX_CACHE_CHILD_ROOT");
    const char* cdn = std::getenv("KX_CACHE_CHILD_CDN");
    if (!root || !cdn) GTEST_SKIP() << "only run as a child of TwoProcessesUpdatingOneCacheNeverMixWrites";
    Engine::MainThread::BindToCurrentThread();
    // Runs the work posted to this thread until the operation is done, for at least 30 seconds
    // before giving up. The ASSERT returns from the lambda only, so callers check the status as
    // well.
    const auto pump = [](const std::shared_ptr<PackSys::PackageOperation>& op) {
        for (int i = 0; i < 60000 && !op->isDone(); ++i) {
            Engine::MainThread::RunPosted();
            usleep(500);
        }
        ASSERT_TRUE(op->isDone());
    };
    std::vector<std::string> errors;
    // Each round starts and destroys PackSys, which lets go of the cache and gives the other
    // process its turn. In round 12 there is no higher version the cache could have reached, so
    // that round is not refused as a rollback.
    for (int round = 1; round <= 12; ++round) {
        PackSys::Settings settings;
        settings.persistentDataPath = root;
        settings.streamingAssetsPath = std::string(root) + "/none";
        PackSys::Initialize(settings);
        {
            auto package = PackSys::CreatePackage("BasePackage");
            auto init = package->InitializeAsync(HostParameters(cdn));
            pump(init);
            ASSERT_EQ(init->Status(), OperationStatus::Succeed) << init->Error();
            auto update = package->UpdatePackageManifestAsync(std::to_string(round), 60);
            pump(update);
            // The other process may have taken the cache past this version already; the cache then
            // refuses to go back, which is all this round can show.
            if (update->Status() != OperationStatus::Succeed &&
                update->Error().find("refused as a rollback") != std::string::npos) {
                package.reset();
                // The package is released before Destroy(), the same order as on the normal path,
                // where the block ends first.
                PackSys::Destroy();
                continue;
            }
            ASSERT_EQ(update->Status(), OperationStatus::Succeed) << update->Error();
            auto downloader = package->CreateDownloader(10, 3, 60);
            // Collects errors reported along the way, which the final status does not show if the
            // download succeeds in the end. The list is declared outside the loop so that it
            // outlives each downloader that writes to it.
            downloader->SetDownloadErrorCallback([&](const PackSys::DownloadErrorData& e) {
                errors.push_back(e.FileName + ": " + e.ErrorInfo);
            });
            downloader->BeginDownload();
            pump(downloader);
            ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
            auto text = package->LoadAssetSync("big/version.txt");
            ASSERT_EQ(text->Status(), OperationStatus::Succeed) << text->Error();
            // The whole text is compared, so a file put together from the writes of two versions
            // would not match.
            EXPECT_EQ(text->AssetObject()->text(), VersionFile(round));
        }
        PackSys::Destroy();
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

// The parent never starts PackSys itself, so the two children are the only users of the cache. All
// versions are built first, because the children move through them at their own pace.
TEST_F(CacheFaultsTest, TwoProcessesUpdatingOneCacheNeverMixWrites) {
    for (int version = 1; version <= 12; ++version)
        BuildCdn(std::to_string(version),
                 {{"big/version.txt", VersionFile(version)}, {"text/a.txt", "alpha"}});
    TestCdn cdn(cdnDir());
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // The names must be those UpdatesEveryVersion reads, as it skips its work when either
            // is unset.
            setenv("KX_CACHE_CHILD_ROOT", persistentDir().c_str(), 1);
            setenv("KX_CACHE_CHILD_CDN", cdn.Root().c_str(), 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CacheChild.UpdatesEveryVersion",
                  nullptr);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    // Waiting starts only after both children are running; a wait inside the first loop would run
    // them one after the other.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A failed test, a failed execl (127) and death by a signal all count as failure.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a child failed, status " << status;
    }
}

} // namespace
} // namespace KXTest
