// Updates that fetch a delta instead of a changed bundle: what is fetched, what ends in the cache, and
// every road back to the whole bundle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/engine/async/MainThread.h"
#include "platform/packages/FileIO.h"

namespace KXTest {
namespace {

using PackSys::OperationStatus;

// 20 MiB, or 20,971,520 bytes. The size is a multiple of 8, so RandomBytes fills it completely,
// and it gives the kill test a patched file that takes some time to write.
constexpr size_t BigSize = 20u << 20;
const std::string Big = "big/data.bin";

// The same seed gives the same bytes on each run. Only whole 8-byte words are filled: with size 20
// bytes 0 to 15 are random and 16 to 19 stay zero.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// `base` with `fraction` of its bytes replaced, in ten runs spread over the file.
std::string Changed(std::string base, double fraction, uint32_t seed) {
    // For 20,971,520 bytes and a fraction of 0.05 this is 104,857 after rounding down, so ten runs
    // change 1,048,570 bytes.
    const size_t run = static_cast<size_t>(static_cast<double>(base.size()) * fraction / 10);
    // The 8 extra bytes keep the unfilled zero tail of RandomBytes out of the runs: 1,048,570 is
    // not a multiple of 8, and without them the last run would end in zeros.
    const std::string fresh = RandomBytes(run * 10 + 8, seed);
    // Each run overwrites as many bytes as it brings, so the size stays the same. The runs start
    // 4096 bytes into each tenth of the file, which must be long enough to hold that offset and
    // the run.
    for (size_t i = 0; i < 10; ++i)
        base.replace(i * (base.size() / 10) + 4096, run, fresh, i * run, run);
    return base;
}

// An unreadable file comes back as an empty string, so a cache file that is missing compares
// unequal to the bundle it is held against.
std::string ReadText(const std::filesystem::path& path) {
    auto bytes = PackSys::ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The reference points into the build's manifest, so the BuildResult must outlive it and must not
// be rebuilt meanwhile.
const PackSys::BundleInfo& BigBundle(const BuildResult& build) {
    return build.manifest.Bundles()[*build.manifest.FindAsset(Big)];
}

// A delta names its target by index into the same manifest's bundles, so the lookup goes from
// address to index to delta. It throws when there is none, as a reference has no empty value to
// return.
const PackSys::DeltaInfo& BigDelta(const BuildResult& build) {
    const auto index = *build.manifest.FindAsset(Big);
    for (const auto& delta : build.manifest.Deltas())
        if (delta.bundle == index) return delta;
    throw std::runtime_error("no delta for " + Big);
}

class DeltaUpdateTest : public PackSysFixture {
protected:
    // Version 1 downloaded whole in a first run, version 2 (5% of the big file changed) on the CDN.
    void PrepareSecondRun() {
        v1Big_ = RandomBytes(BigSize, 1);
        v2Big_ = Changed(v1Big_, 0.05, 2);
        v1_ = BuildCdn("1", {{Big, v1Big_}, {"text/hello.txt", "hello v1"}});
        // One server lives through both runs and serves the directory that both builds go to, so
        // its request counts cover the first run as well as the second.
        cdn_.emplace(cdnDir());
        StartPackSys();
        {
            // The inner scope lets go of the package before PackSys is restarted below.
            auto package = HostPackage(cdn_->Root());
            ASSERT_EQ(UpdateToServerVersion(package), "1");
            ASSERT_EQ(Download(package)->Status(), OperationStatus::Succeed);
        }
        // Built only after the first run has finished, as that run must still find version 1 on
        // the server. The restart then makes the second run start from what is on disk.
        v2_ = BuildCdn("2", {{Big, v2Big_}, {"text/hello.txt", "hello v2"}});
        RestartPackSys();
    }

    PackSys::DownloaderPtr Download(const std::shared_ptr<PackSys::AssetPackage>& package) {
        auto downloader = package->CreateDownloader(10, 3, 60);
        downloader->BeginDownload();
        Await(downloader, 60);
        return downloader;
    }

    // Cached bundles are named by the hex of their content hash, so the old and the new bundle of
    // one asset lie side by side and the old one can serve as the base.
    std::filesystem::path Cached(const PackSys::BundleInfo& bundle) const {
        return cacheBundles() / PackSys::ToHex(bundle.fileHash);
    }

    std::string v1Big_, v2Big_;
    BuildResult v1_, v2_;
    std::optional<TestCdn> cdn_;
};

TEST_F(DeltaUpdateTest, SecondRunFetchesTheDeltaAndMakesTheWholeBundle) {
    PrepareSecondRun();
    // Both changed bundles come as deltas.
    ASSERT_EQ(v2_.manifest.Deltas().size(), 2u);
    const auto& delta = BigDelta(v2_);
    // The delta has to start from exactly the bundle the first run cached and lead to the one
    // version 2 lists.
    EXPECT_EQ(delta.baseHash, BigBundle(v1_).fileHash);
    EXPECT_EQ(v2_.manifest.Bundles()[delta.bundle].fileHash, BigBundle(v2_).fileHash);

    auto package = HostPackage(cdn_->Root());
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    auto downloader = package->CreateDownloader(10, 3, 60);
    uint64_t deltaBytes = 0;
    for (const auto& each : v2_.manifest.Deltas())
        deltaBytes += each.fileSize;
    // The total is known before anything is fetched and counts the deltas' sizes, which shows that
    // the choice of delta over whole bundle is made when the downloader is created.
    EXPECT_EQ(downloader->TotalDownloadBytes(), static_cast<int64_t>(deltaBytes));
    // The bound is 2,097,152 bytes, about twice the 1,048,570 that were changed.
    EXPECT_LE(deltaBytes, BigSize / 10);
    downloader->BeginDownload();
    Await(downloader, 60);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();

    EXPECT_EQ(cdn_->RequestCount("/" + BigBundle(v2_).fileName), 0u);
    EXPECT_EQ(cdn_->RequestCount("/" + delta.fileName), 1u);
    // The patched bundle must equal the built one byte for byte, not just hold the same assets.
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two 20 MiB strings.
    EXPECT_TRUE(ReadText(Cached(BigBundle(v2_))) == ReadText(cdnDir() / BigBundle(v2_).fileName));
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / (PackSys::ToHex(delta.fileHash) + ".part")));
    EXPECT_TRUE(LoadText(package, Big) == v2Big_);
    EXPECT_EQ(LoadText(package, "text/hello.txt"), "hello v2");
    // Falling back to the whole bundle logs a warning, so an empty list confirms that the deltas
    // were used.
    EXPECT_TRUE(log().Messages(Engine::LogType::Warning).empty());
}

// The three faults strike at different points: a corrupt delta shows after its download, a removed
// base before it, and a damaged base only when its content is checked.
enum class Fault { CorruptDelta, BaseRemoved, BaseDamaged };

class DeltaFallbackTest : public DeltaUpdateTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(DeltaFallbackTest, FallsBackToTheWholeBundleOnceWithOneWarning) {
    PrepareSecondRun();
    const auto& delta = BigDelta(v2_);
    if (GetParam() == Fault::CorruptDelta) cdn_->SetFault("/" + delta.fileName, {.corrupt = true});
    auto package = HostPackage(cdn_->Root());
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    auto downloader = package->CreateDownloader(10, 3, 60);
    // The base goes or is damaged after the download was planned around it.
    if (GetParam() == Fault::BaseRemoved) std::filesystem::remove(Cached(BigBundle(v1_)));
    if (GetParam() == Fault::BaseDamaged) {
        auto base = *PackSys::ReadWholeFile(Cached(BigBundle(v1_)));
        // One flipped bit leaves the size as it was, so only a check of the content can notice it.
        base[base.size() / 2] ^= 0x01;
        ASSERT_EQ(PackSys::WriteFileAtomically(Cached(BigBundle(v1_)), base), "");
    }
    downloader->BeginDownload();
    Await(downloader, 60);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();

    const auto warnings = log().Messages(Engine::LogType::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // The whole bundle is asked for exactly once, even though the downloader has three retries.
    EXPECT_EQ(cdn_->RequestCount("/" + BigBundle(v2_).fileName), 1u);
    // With the base gone the delta is not requested at all, since it would have nothing to apply
    // to. In the other two cases it is fetched once and then given up.
    EXPECT_EQ(cdn_->RequestCount("/" + delta.fileName), GetParam() == Fault::BaseRemoved ? 0u : 1u) << warnings[0];
    EXPECT_NE(warnings[0].find("the delta for " + BigBundle(v2_).fileName + " cannot be used"), std::string::npos)
        << warnings[0];
    EXPECT_TRUE(ReadText(Cached(BigBundle(v2_))) == ReadText(cdnDir() / BigBundle(v2_).fileName));
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / (PackSys::ToHex(BigBundle(v2_).fileHash) + ".patch")));
    EXPECT_TRUE(LoadText(package, Big) == v2Big_);
}

INSTANTIATE_TEST_SUITE_P(Faults, DeltaFallbackTest,
                         ::testing::Values(Fault::CorruptDelta, Fault::BaseRemoved, Fault::BaseDamaged));

// The child of the test below: runs the update to version 2 until it is killed.
TEST(DeltaChild, UpdatesToVersionTwo) {
    const char* root = std::getenv("KX_DELTA_CHILD_ROOT");
    const char* cdn = std::getenv("KX_DELTA_CHILD_CDN");
    if (!root || !cdn) GTEST_SKIP() << "only run as a child of KillDuringTheApplyLeavesOldOrNew";
    // The child is a process of its own, so it has to bind a main thread and run the posted work
    // itself; otherwise its operations would not finish.
    Engine::MainThread::BindToCurrentThread();
    const auto pump = [](const std::shared_ptr<PackSys::PackageOperation>& op) {
        // 120,000 rounds of 500 microseconds allow at least 60 seconds for an operation.
        for (int i = 0; i < 120000 && !op->isDone(); ++i) {
            Engine::MainThread::RunPosted();
            usleep(500);
        }
        ASSERT_TRUE(op->isDone());
    };
    PackSys::Settings settings;
    settings.persistentDataPath = root;
    settings.streamingAssetsPath = std::string(root) + "/none";
    PackSys::Initialize(settings);
    auto package = PackSys::CreatePackage("BasePackage");
    auto init = package->InitializeAsync(HostParameters(cdn));
    pump(init);
    auto update = package->UpdatePackageManifestAsync("2", 60);
    pump(update);
    auto downloader = package->CreateDownloader(10, 3, 60);
    downloader->BeginDownload();
    pump(downloader);
}

TEST_F(DeltaUpdateTest, KillDuringTheApplyLeavesOldOrNew) {
    PrepareSecondRun();
    // The parent shuts PackSys down first, so that only the child works on the cache directory.
    PackSys::Destroy();
    const auto staging = cacheBundles() / (PackSys::ToHex(BigBundle(v2_).fileHash) + ".patch");
    const pid_t child = fork();
    if (child == 0) {
        setenv("KX_DELTA_CHILD_ROOT", persistentDir().c_str(), 1);
        setenv("KX_DELTA_CHILD_CDN", cdn_->Root().c_str(), 1);
        // The child runs this same binary again, filtered to one test, and so starts fresh instead
        // of going on with a copy of this process. The _exit below is reached only if execl fails,
        // and it skips the exit handlers inherited from the parent.
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=DeltaChild.UpdatesToVersionTwo", nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The kill lands once the patched file is being written (or, on a fast machine, after the child ended).
    int status = 0;
    bool exited = false;
    // Ends when the staging file appears, when the child has ended, or after at least 60 seconds.
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has been reaped.
    for (int i = 0; i < 120000 && !exited && !std::filesystem::exists(staging); ++i) {
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // A child that was already reaped must not be signalled, since its pid may belong to another
    // process by then.
    if (!exited) {
        ::kill(child, SIGKILL);
        // Waiting for the killed child makes sure that it writes nothing more while the files are
        // examined.
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }

    // Old or new, never a mix: the base is whole, the new bundle absent or whole.
    EXPECT_EQ(PackSys::Sha256::OfFile(Cached(BigBundle(v1_))), BigBundle(v1_).fileHash);
    if (std::filesystem::exists(Cached(BigBundle(v2_)))) {
        EXPECT_EQ(PackSys::Sha256::OfFile(Cached(BigBundle(v2_))), BigBundle(v2_).fileHash);
    }
    // The next start runs on whatever the kill left behind. It must still complete the update and
    // clear away the staging file.
    StartPackSys();
    auto package = HostPackage(cdn_->Root());
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    ASSERT_EQ(Download(package)->Status(), OperationStatus::Succeed);
    EXPECT_TRUE(LoadText(package, Big) == v2Big_);
    EXPECT_FALSE(std::filesystem::exists(staging));
}

} // namespace
} // namespace KXTest
