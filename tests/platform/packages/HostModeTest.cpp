// Host play mode end to end: packages built by the packaging library, served over real HTTP, brought up
// to date and downloaded, with the faults a content server and a device produce.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>


#include "PackSysFixture.h"
#include "TestCdn.h"
#include "packaging/CompressService.h"
#include "packaging/ManifestSigner.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/async/Task.h"
#include "platform/packages/FileIO.h"

namespace KXTest {
namespace {

using PackSys::DownloadErrorKind;
using PackSys::OperationStatus;

// Makes count + 1 files. Sizes and seeds rise with i, so no two big files share a length, and the
// same arguments give the same bytes again. Tests rely on that: they call this a second time to
// get the expected text instead of keeping the first map.
AssetFiles ManyFiles(int count, size_t size, uint32_t seed = 1) {
    AssetFiles files;
    for (int i = 0; i < count; ++i)
        files["big/f" + std::to_string(i) + ".txt"] = RandomText(size + i, seed + i);
    files["text/hello.txt"] = "hello v1";
    return files;
}

// Maps an asset address to the file name of its bundle on the server, which is what faults and
// request counts are keyed by. The address must be part of the build, since the lookup result is
// dereferenced without a check.
std::string BundleOf(const BuildResult& build, const std::string& address) {
    return build.manifest.Bundles()[*build.manifest.FindAsset(address)].fileName;
}

// Filled by the downloader callbacks through a captured reference, so it must be declared before
// the downloader that writes to it and outlive its run.
struct Recorded {
    std::vector<PackSys::DownloadErrorData> errors;
    std::vector<PackSys::DownloadProgressData> progress;
};

class HostModeTest : public PackSysFixture {
protected:
    // Runs a download of everything missing to its end, good or bad. It does not check the
    // outcome: callers look at Status() themselves, because several of them expect a failure.
    // retries counts the extra attempts after the first, so retries = 2 allows three requests per
    // file.
    PackSys::DownloaderPtr Download(const std::shared_ptr<PackSys::AssetPackage>& package, Recorded& recorded,
                                    int retries = 3, int timeout = 60) {
        auto downloader = package->CreateDownloader(10, retries, timeout);
        // Callbacks are set before BeginDownload so that no early error or progress event is
        // missed.
        downloader->SetDownloadErrorCallback(
            [&recorded](const PackSys::DownloadErrorData& e) { recorded.errors.push_back(e); });
        downloader->SetDownloadProgressCallback(
            [&recorded](const PackSys::DownloadProgressData& p) { recorded.progress.push_back(p); });
        downloader->BeginDownload();
        Await(downloader);
        return downloader;
    }
};

TEST_F(HostModeTest, UpdatesDownloadsTenAtATimeAndLoadsByAddress) {
    // Each big/ file gets a bundle of its own and text/ gets one, so 25 big files make 26 bundles.
    auto v1 = BuildCdn("1", ManyFiles(25, 3000));
    TestCdn cdn(cdnDir());
    cdn.GatherFirst(10);
    // Two different faults, each for one response only: flipped content must be caught by the
    // hash, a short body by the transfer. With three retries allowed, both files still arrive and
    // the whole download succeeds.
    cdn.SetFault("/" + BundleOf(v1, "big/f3.txt"), {.corrupt = true, .times = 1});
    cdn.SetFault("/" + BundleOf(v1, "big/f4.txt"), {.cutAfter = 500, .times = 1});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    EXPECT_EQ(package->GetPackageVersion(), "");
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    EXPECT_EQ(package->GetPackageVersion(), "1");

    Recorded recorded;
    // Written out instead of calling Download, because the totals have to be checked before the
    // download begins.
    auto downloader = package->CreateDownloader(10, 3, 60);
    EXPECT_EQ(downloader->TotalDownloadCount(), 26);
    int64_t bytes = 0;
    for (const auto& bundle : v1.manifest.Bundles())
        bytes += static_cast<int64_t>(bundle.fileSize);
    EXPECT_EQ(downloader->TotalDownloadBytes(), bytes);
    downloader->SetDownloadErrorCallback(
        [&](const PackSys::DownloadErrorData& e) { recorded.errors.push_back(e); });
    downloader->SetDownloadProgressCallback(
        [&](const PackSys::DownloadProgressData& p) { recorded.progress.push_back(p); });
    downloader->BeginDownload();
    Await(downloader);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    // 26 files wait behind a limit of 10, so the peak must be exactly ten: more would break the
    // limit, fewer would mean the slots were not used.
    EXPECT_EQ(cdn.MaxConcurrent(), 10u);
    // The error callback fires for a failed attempt even when a later attempt succeeds, so a
    // successful download still reports both faults.
    ASSERT_EQ(recorded.errors.size(), 2u);
    // Keyed by file name because parallel downloads may fail in either order.
    std::map<std::string, DownloadErrorKind> kinds;
    for (const auto& e : recorded.errors) {
        EXPECT_EQ(e.PackageName, "BasePackage");
        kinds[e.FileName] = e.Kind;
    }
    EXPECT_EQ(kinds[BundleOf(v1, "big/f3.txt")], DownloadErrorKind::HashMismatch);
    EXPECT_EQ(kinds[BundleOf(v1, "big/f4.txt")], DownloadErrorKind::Network);
    ASSERT_FALSE(recorded.progress.empty());
    // The last report must match the totals exactly. Bytes from the corrupted and the cut attempt
    // must not be counted twice.
    EXPECT_EQ(recorded.progress.back().CurrentDownloadCount, 26);
    EXPECT_EQ(recorded.progress.back().CurrentDownloadBytes, bytes);
    EXPECT_EQ(recorded.progress.back().TotalDownloadCount, 26);
    // The finished count may repeat between reports but must not go back, even while failed files
    // are tried again.
    for (size_t i = 1; i < recorded.progress.size(); ++i)
        EXPECT_LE(recorded.progress[i - 1].CurrentDownloadCount, recorded.progress[i].CurrentDownloadCount);

    EXPECT_EQ(LoadText(package, "text/hello.txt"), "hello v1");
    // f7 is rebuilt from size 3000 + 7 and seed 1 + 7, which gives the text that was packed.
    EXPECT_EQ(LoadText(package, "big/f7.txt"), ManyFiles(25, 3000).at("big/f7.txt"));
    auto async = package->LoadAssetAsync("big/f3.txt");
    // An async load must not complete inside the call, even for a file already in the cache.
    EXPECT_FALSE(async->isDone());
    Await(async);
    ASSERT_EQ(async->Status(), OperationStatus::Succeed) << async->Error();
    EXPECT_EQ(async->AssetObject()->text(), ManyFiles(25, 3000).at("big/f3.txt"));
    // Releasing ends the handle's use: it turns invalid and gives no object, so the text has to be
    // compared before this.
    async->Release();
    EXPECT_FALSE(async->IsValid());
    EXPECT_EQ(async->AssetObject(), nullptr);
    EXPECT_EQ(package->CreateDownloader(10, 3)->TotalDownloadCount(), 0);

    // A new version on the server: only what changed is fetched.
    auto files = ManyFiles(25, 3000);
    // Two of the 26 bundles change, text/ and big/f0.txt. The other 24 keep their content, so the
    // downloader for version 2 must count 2.
    files["text/hello.txt"] = "hello v2";
    files["big/f0.txt"] = "changed";
    BuildCdn("2", files);
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    Recorded second;
    auto update = Download(package, second);
    EXPECT_EQ(update->TotalDownloadCount(), 2);
    ASSERT_EQ(update->Status(), OperationStatus::Succeed) << update->Error();
    EXPECT_EQ(LoadText(package, "text/hello.txt"), "hello v2");
    EXPECT_EQ(LoadText(package, "big/f0.txt"), "changed");

    // The next run starts on version 2 with everything present, before any network.
    RestartPackSys();
    // An address where no content server is expected to answer: the version and the files must
    // come from what the previous run left on disk.
    auto again = HostPackage("http://127.0.0.1:1");
    EXPECT_EQ(again->GetPackageVersion(), "2");
    EXPECT_EQ(again->CreateDownloader(10, 3)->TotalDownloadCount(), 0);
    EXPECT_EQ(LoadText(again, "big/f0.txt"), "changed");
}

TEST_F(HostModeTest, TaggedDownloaderTakesOnlyTheMissingFilesWithTheTags) {
    // The fixture puts a folder's files in one bundle and gives tagged/ the tag "buildin", other
    // folders "other". Two tagged files therefore count as one download.
    BuildCdn("1", {{"tagged/a.txt", "a"}, {"tagged/b.txt", "b"}, {"text/c.txt", "c"}});
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    auto tagged = package->CreateDownloader({"buildin"}, 10, 3, 60);
    EXPECT_EQ(tagged->TotalDownloadCount(), 1);
    // A tag that no bundle carries gives an empty downloader, not an error and not the full list.
    EXPECT_EQ(package->CreateDownloader({"none"}, 10, 3, 60)->TotalDownloadCount(), 0);
    tagged->BeginDownload();
    Await(tagged);
    ASSERT_EQ(tagged->Status(), OperationStatus::Succeed) << tagged->Error();
    EXPECT_EQ(LoadText(package, "tagged/b.txt"), "b");
    // LoadText returns the load error as text, so a missing bundle shows up as a message to search
    // in.
    EXPECT_NE(LoadText(package, "text/c.txt").find("not downloaded"), std::string::npos);
    // The tagged download left just the text/ bundle missing.
    EXPECT_EQ(package->CreateDownloader(10, 3, 60)->TotalDownloadCount(), 1);
}

// The parameters are taken by value because the coroutine outlives the call expression: a
// reference to the temporary address string would dangle after the first suspension. Statuses on
// the way are not checked; a failed step shows up as an error text instead of the expected
// content.
Engine::Task<std::string> UpdateAndRead(std::shared_ptr<PackSys::AssetPackage> package, std::string address) {
    auto version = package->RequestPackageVersionAsync(true, 60);
    co_await version;
    auto update = package->UpdatePackageManifestAsync(version->PackageVersion(), 60);
    co_await update;
    auto downloader = package->CreateDownloader(10, 3, 60);
    downloader->BeginDownload();
    co_await downloader;
    auto handle = package->LoadAssetAsync(address);
    co_await handle;
    // The text is copied out before Release, after which the handle gives no object.
    std::string text = handle->AssetObject() ? handle->AssetObject()->text() : handle->Error();
    handle->Release();
    co_return text;
}

TEST_F(HostModeTest, OperationsCanBeAwaitedFromTasks) {
    BuildCdn("1", {{"text/a.txt", "awaited"}});
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    auto task = UpdateAndRead(package, "text/a.txt");
    // The task has to be pumped from the test thread until it completes; its result is read after
    // that.
    ASSERT_TRUE(PumpUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), "awaited");
}

TEST_F(HostModeTest, VersionRequestFailures) {
    // One row per way a version request can fail: the response fault, the body of the version
    // file, a part of the expected error, and whether the failure counts as a missing version. A
    // 404 does; a 500 or an unusable text does not.
    struct Case {
        const char* name;
        CdnFault fault;
        std::string body;
        const char* error;
        bool missing;
    } cases[] = {
        {"missing", {.status = 404}, "1", "HTTP status 404", true},
        {"server error", {.status = 500}, "1", "HTTP status 500", false},
        {"path in the version", {}, "../../etc", "not a valid version text", false},
        {"empty version", {}, "\n", "not a valid version text", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No package is built here, so the folder for the hand-written version file must be
        // created first.
        std::filesystem::create_directories(cdnDir());
        ASSERT_EQ(
            PackSys::WriteFileAtomically(cdnDir() / "BasePackage.version",
                                         {reinterpret_cast<const uint8_t*>(c.body.data()), c.body.size()}),
            "");
        TestCdn cdn(cdnDir());
        cdn.SetFault("/BasePackage.version", c.fault);
        // Every round needs a fresh package system, since each one creates BasePackage again and
        // points it at a new server.
        RestartPackSys();
        auto package = HostPackage(cdn.Root());
        auto version = package->RequestPackageVersionAsync(true, 60);
        Await(version);
        EXPECT_EQ(version->Status(), OperationStatus::Failed);
        EXPECT_NE(version->Error().find(c.error), std::string::npos) << version->Error();
        // The refused text must not leak out: "../../etc" would otherwise become part of a
        // manifest file name.
        EXPECT_EQ(version->PackageVersion(), "");
        EXPECT_EQ(version->VersionMissing(), c.missing);
    }
}

TEST_F(HostModeTest, WrongHashIsRefusedRetriedAndReported) {
    auto v1 = BuildCdn("1", {{"big/bad.txt", RandomText(5000, 3)}, {"text/ok.txt", "ok"}});
    TestCdn cdn(cdnDir());
    const std::string bad = BundleOf(v1, "big/bad.txt");
    // No count is given, and the checks below expect every attempt to be corrupted, so retrying
    // cannot help.
    cdn.SetFault("/" + bad, {.corrupt = true});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    Recorded recorded;
    auto downloader = Download(package, recorded, 2);
    EXPECT_EQ(downloader->Status(), OperationStatus::Failed);
    EXPECT_NE(downloader->Error().find(bad), std::string::npos) << downloader->Error();
    // One first attempt plus two retries makes three requests, each with its own error report.
    EXPECT_EQ(cdn.RequestCount("/" + bad), 3u);
    ASSERT_EQ(recorded.errors.size(), 3u);
    for (const auto& e : recorded.errors) {
        EXPECT_EQ(e.FileName, bad);
        EXPECT_EQ(e.Kind, DownloadErrorKind::HashMismatch);
        EXPECT_NE(e.ErrorInfo.find("SHA-256"), std::string::npos) << e.ErrorInfo;
    }
    // Cached bundles are named after the hex form of their file hash, with ".part" added while
    // incomplete. Neither may remain: a kept partial would make a later run resume from bad bytes.
    const auto& hash = v1.manifest.Bundles()[*v1.manifest.FindAsset("big/bad.txt")].fileHash;
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / PackSys::ToHex(hash)));
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / (PackSys::ToHex(hash) + ".part")));
    EXPECT_NE(LoadText(package, "big/bad.txt").find("not downloaded"), std::string::npos);
}

TEST_F(HostModeTest, StallingServerTimesOut) {
    auto v1 = BuildCdn("1", {{"big/slow.txt", RandomText(4000, 4)}});
    TestCdn cdn(cdnDir());
    const std::string slow = BundleOf(v1, "big/slow.txt");
    cdn.SetFault("/" + slow, {.stall = true});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    Recorded recorded;
    // Time is read from the fixture's engine clock, the one the timeouts are measured on, not from
    // the wall clock.
    const double started = clock().Now();
    // One retry and a timeout of 3 seconds: two attempts, hence two errors and at least 2 x 3 = 6
    // seconds.
    auto downloader = Download(package, recorded, 1, 3);
    EXPECT_EQ(downloader->Status(), OperationStatus::Failed);
    ASSERT_EQ(recorded.errors.size(), 2u);
    EXPECT_NE(recorded.errors[0].ErrorInfo.find("timed out"), std::string::npos)
        << recorded.errors[0].ErrorInfo;
    EXPECT_EQ(recorded.errors[0].Kind, DownloadErrorKind::Network);
    // Two attempts of three seconds each, on the engine's clock.
    EXPECT_GE(clock().Now() - started, 6.0);
}

TEST_F(HostModeTest, CutBodyIsResumedWithRangeAndIfRange) {
    const std::string content = RandomText(20000, 5);
    auto v1 = BuildCdn("1", {{"big/long.txt", content}});
    TestCdn cdn(cdnDir());
    const std::string path = "/" + BundleOf(v1, "big/long.txt");
    // The first response stops after 8000 bytes, well inside the 20000 of the content, and the
    // next one is whole. The retry should ask for the rest from offset 8000.
    cdn.SetFault(path, {.cutAfter = 8000, .times = 1});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    Recorded recorded;
    auto downloader = Download(package, recorded);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    // The server also logged the version and manifest requests, so the bundle's own requests are
    // picked out first.
    std::vector<CdnRequest> requests;
    for (const auto& r : cdn.Requests())
        if (r.path == path) requests.push_back(r);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].range, "bytes=8000-");
    // If-Range makes the server send the rest only if the file is still the one the first bytes
    // came from. Status 206 confirms that a part was sent, not the whole file.
    EXPECT_FALSE(requests[1].ifRange.empty());
    EXPECT_EQ(requests[1].status, 206);
    EXPECT_EQ(LoadText(package, "big/long.txt"), content);
}

TEST_F(HostModeTest, ChangedFileOnTheServerRestartsInsteadOfSplicing) {
    const std::string content = RandomText(20000, 6);
    auto v1 = BuildCdn("1", {{"big/long.txt", content}});
    TestCdn cdn(cdnDir());
    const std::string path = "/" + BundleOf(v1, "big/long.txt");
    cdn.SetFault(path, {.cutAfter = 8000, .times = 1});
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    auto downloader = package->CreateDownloader(10, 3, 60);
    bool retargeted = false;
    // The error callback runs between the cut attempt and its retry, the one moment when the file
    // can "change" with 8000 bytes already kept. The content stays the same, so the final
    // comparison still holds.
    downloader->SetDownloadErrorCallback([&](const PackSys::DownloadErrorData&) {
        cdn.SetETag(path, "\"replaced\"");
        retargeted = true;
    });
    downloader->BeginDownload();
    Await(downloader);
    ASSERT_TRUE(retargeted);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    auto requests = cdn.Requests();
    ASSERT_EQ(requests.back().path, path);
    EXPECT_EQ(requests.back().range, "bytes=8000-");
    // The retry still asks for a range, but the ETag no longer matches and the server answers 200
    // with the whole file. The kept 8000 bytes must then be dropped; appending would put a second
    // start into the middle of the file.
    EXPECT_EQ(requests.back().status, 200);
    EXPECT_EQ(LoadText(package, "big/long.txt"), content);
}

TEST_F(HostModeTest, FreeSpaceIsCheckedBeforeTheDownloadBegins) {
    // Written by hand because no real build could hold it: one bundle claiming 2^60 bytes, with no
    // such file on the server. The manifest is all that is needed, as the size is read from there.
    PackSys::PackageManifest huge("BasePackage", "huge");
    PackSys::BundleInfo bundle;
    bundle.fileName = "huge.bundle";
    bundle.fileSize = uint64_t{1} << 60;
    huge.AddAsset("a.txt", huge.AddBundle(bundle));
    std::filesystem::create_directories(cdnDir());
    // Packed the way the builder's output is, because the package unpacks manifests through its
    // UnCompressService.
    auto file = CompressService().ProcessManifest(huge.Serialize());
    ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage_huge.manifest", file), "");
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    // There is no version file on this server, so the version is named directly.
    auto update = package->UpdatePackageManifestAsync("huge", 60);
    Await(update);
    ASSERT_EQ(update->Status(), OperationStatus::Succeed) << update->Error();
    Recorded recorded;
    auto downloader = Download(package, recorded);
    EXPECT_EQ(downloader->Status(), OperationStatus::Failed);
    EXPECT_NE(downloader->Error().find("not enough free space"), std::string::npos) << downloader->Error();
    // Zero requests show that the refusal came before any transfer, not from a write that failed.
    EXPECT_EQ(cdn.RequestCount("/huge.bundle"), 0u);
}

TEST_F(HostModeTest, FailedWriteIsADiskErrorPerFile) {
    auto v1 = BuildCdn("1", {{"big/large.txt", RandomText(200000, 7)}});
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    // A file-size limit makes writes past it fail the way a full disk does.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
    // fails with an error code that the downloader can report.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 64 KiB is below the 200000 characters of the asset, so the write fails partway. Lowering
    // just the soft limit lets the process raise it again afterwards.
    limited.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    Recorded recorded;
    auto downloader = Download(package, recorded, 1);
    // The limit holds for the whole process, so it is lifted before the checks: a failing ASSERT
    // returns at once and would leave it in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(downloader->Status(), OperationStatus::Failed);
    ASSERT_EQ(recorded.errors.size(), 2u);
    EXPECT_EQ(recorded.errors[0].Kind, DownloadErrorKind::Disk);
    EXPECT_NE(recorded.errors[0].ErrorInfo.find("cannot write"), std::string::npos)
        << recorded.errors[0].ErrorInfo;
    const auto& hash = v1.manifest.Bundles()[0].fileHash;
    EXPECT_FALSE(std::filesystem::exists(cacheBundles() / (PackSys::ToHex(hash) + ".part")));
}

TEST_F(HostModeTest, ManifestUpdateIsOneStep) {
    BuildCdn("1", {{"text/a.txt", "one"}});
    TestCdn cdn(cdnDir());
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    Recorded recorded;
    ASSERT_EQ(Download(package, recorded)->Status(), OperationStatus::Succeed);

    BuildCdn("2", {{"text/a.txt", "two"}});
    // The manifest for version 2 breaks off after 20 bytes, once. The update must fail as a whole
    // and leave version 1 both active and loadable.
    cdn.SetFault("/BasePackage_2.manifest", {.cutAfter = 20, .times = 1});
    auto update = package->UpdatePackageManifestAsync("2", 60);
    Await(update);
    EXPECT_EQ(update->Status(), OperationStatus::Failed);
    EXPECT_EQ(package->GetPackageVersion(), "1");
    EXPECT_EQ(LoadText(package, "text/a.txt"), "one");

    // A damaged copy left in the cache is not used: it is fetched again.
    auto stored = persistentDir() / "pks/BasePackage/ManifestFiles/BasePackage_2.manifest";
    std::filesystem::create_directories(stored.parent_path());
    // 100 bytes of filler under the exact name the cache would use for version 2.
    ASSERT_EQ(PackSys::WriteFileAtomically(stored, std::vector<uint8_t>(100, 7)), "");
    RestartPackSys();
    package = HostPackage(cdn.Root());
    // A file for version 2 lying in the cache does not make it the active version; that takes a
    // successful update.
    EXPECT_EQ(package->GetPackageVersion(), "1");
    ASSERT_EQ(UpdateToServerVersion(package), "2");
    // One request was spent on the cut response and one on this update. A count of 1 would mean
    // the damaged copy had been accepted.
    EXPECT_EQ(cdn.RequestCount("/BasePackage_2.manifest"), 2u);
    RestartPackSys();
    package = HostPackage(cdn.Root());
    EXPECT_EQ(package->GetPackageVersion(), "2");
}

TEST_F(HostModeTest, SignedManifestsAreVerifiedAndTamperingIsRefused) {
    BuildOptions outputs;
    outputs.cdnOutput = cdnDir();
    const std::string key = ManifestSigner::GenerateKeyPem();
    outputs.signingKeyPem = key;
    Build("1", {{"text/a.txt", "signed"}}, outputs);
    TestCdn cdn(cdnDir());
    // The package system gets the public half of the key that signs both builds.
    StartPackSys(ManifestSigner(key).PublicKeyHex());
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");

    Build("2", {{"text/a.txt", "tampered"}}, outputs);
    auto manifest = *PackSys::ReadWholeFile(cdnDir() / "BasePackage_2.manifest");
    // Flips a single bit in the middle and leaves the signature file as built, so the two no
    // longer belong together.
    manifest[manifest.size() / 2] ^= 1;
    ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage_2.manifest", manifest), "");
    auto update = package->UpdatePackageManifestAsync("2", 60);
    Await(update);
    EXPECT_EQ(update->Status(), OperationStatus::Failed);
    EXPECT_NE(update->Error().find("signature is not valid"), std::string::npos) << update->Error();
    EXPECT_EQ(package->GetPackageVersion(), "1");
    // A refused manifest must not be stored either, or a later start could find it in the cache.
    EXPECT_FALSE(
        std::filesystem::exists(persistentDir() / "pks/BasePackage/ManifestFiles/BasePackage_2.manifest"));

    // Unsigned: refused as well.
    std::filesystem::remove(cdnDir() / "BasePackage_2.manifest.sig");
    auto unsigned_ = package->UpdatePackageManifestAsync("2", 60);
    Await(unsigned_);
    EXPECT_EQ(unsigned_->Status(), OperationStatus::Failed);
}

// Run by the next test in a child process; it downloads until it is killed.
TEST(PackSysChild, DownloadsUntilKilled) {
    // Both variables are set just by the parent test. In an ordinary run of the suite they are
    // absent and the test skips itself.
    const char* root = std::getenv("KX_PACKSYS_CHILD_ROOT");
    const char* cdn = std::getenv("KX_PACKSYS_CHILD_CDN");
    if (!root || !cdn) GTEST_SKIP() << "only run as the child of KilledDownloadResumesInTheNextRun";
    // This process was started with exec and has no fixture, so it binds the main thread and fills
    // in the paths itself. The persistent path is the parent's, which is how the partial file ends
    // up where the parent looks for it.
    Engine::MainThread::BindToCurrentThread();
    PackSys::Settings settings;
    settings.persistentDataPath = root;
    settings.streamingAssetsPath = std::string(root) + "/none";
    PackSys::Initialize(settings);
    auto package = PackSys::CreatePackage("BasePackage");
    auto remote = std::make_shared<TestRemoteServices>(cdn);
    auto decryption = std::make_shared<OffsetDecryption>();
    PackSys::HostPlayModeParameters parameters{PackSys::FileSystemParameters::Buildin(decryption),
                                               PackSys::FileSystemParameters::Cache(remote, decryption)};
    parameters.cacheFileSystemParameters.AddParameter("MANIFEST_SERVICES",
                                                      std::make_shared<UnCompressService>());
    // Runs posted main-thread work until the operation is done, with 1 ms sleeps. After 30000
    // rounds, about 30 seconds or more, it gives up and returns, so a child nobody kills still
    // ends.
    auto pump = [](const std::shared_ptr<PackSys::PackageOperation>& op) {
        for (int i = 0; i < 30000 && !op->isDone(); ++i) {
            Engine::MainThread::RunPosted();
            usleep(1000);
        }
    };
    auto init = package->InitializeAsync(parameters);
    pump(init);
    auto update = package->UpdatePackageManifestAsync("1", 60);
    pump(update);
    auto downloader = package->CreateDownloader(10, 3, 60);
    downloader->BeginDownload();
    pump(downloader);
    FAIL() << "the download should have been stopped by the parent";
}

TEST_F(HostModeTest, KilledDownloadResumesInTheNextRun) {
    const std::string huge = RandomText(3 << 20, 8);
    auto v1 = BuildCdn("1", {{"big/huge.bin", huge}, {"text/a.txt", "small"}});
    TestCdn cdn(cdnDir());
    const std::string hugePath = "/" + BundleOf(v1, "big/huge.bin");
    // Of the 3 MiB of text, the server sends 1 MiB (1048576 bytes) and then holds, which gives a
    // known point at which to kill the child.
    cdn.HoldAfter(hugePath, 1 << 20);
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // no download outlives a crashed test
        // If the parent died before prctl took effect, no death signal would come. A changed
        // parent id reveals that case.
        if (getppid() != parent) _exit(1);
        setenv("KX_PACKSYS_CHILD_ROOT", persistentDir().c_str(), 1);
        setenv("KX_PACKSYS_CHILD_CDN", cdn.Root().c_str(), 1);
        // fork copies just the calling thread, so the child starts the test program afresh instead
        // of going on with a half-copied process. The parent keeps serving the files.
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=PackSysChild.DownloadsUntilKilled",
              nullptr);
        // Reached if exec fails. _exit skips the exit handlers and buffers inherited from the
        // parent.
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The result is kept and asserted after the child has been killed and reaped, so a failure
    // here leaves no process behind.
    bool held = cdn.WaitUntilHeld(std::chrono::seconds(60));
    // The partial file is flushed write by write: wait (bounded) until the child's worker wrote the last piece.
    auto partial =
        cacheBundles() /
        (PackSys::ToHex(v1.manifest.Bundles()[*v1.manifest.FindAsset("big/huge.bin")].fileHash) + ".part");
    // At most about 60 seconds. The error_code form is needed because the file may not exist yet,
    // and the other form would throw.
    for (int i = 0; i < 60'000 && held; ++i) {
        std::error_code ec;
        if (std::filesystem::file_size(partial, ec) == (1u << 20)) break;
        usleep(1000);
    }
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child's end also ensures that nothing writes to the cache while this process
    // checks and then uses it.
    waitpid(child, &status, 0);
    cdn.ReleaseHold();
    ASSERT_TRUE(held) << "the child never reached the held part of the download";

    // Whatever sits under a final name is exactly the file its name says.
    for (const auto& entry : std::filesystem::directory_iterator(cacheBundles())) {
        std::string name = entry.path().filename().string();
        PackSys::Sha256Digest expected{};
        // Partial files do not parse as a digest and are skipped; their size is checked below.
        if (!PackSys::ParseHex32(name, expected)) continue;
        EXPECT_EQ(PackSys::Sha256::OfFile(entry.path()), expected) << name;
    }
    EXPECT_EQ(std::filesystem::file_size(partial), 1u << 20);

    // The package system starts in this process only now, on the folder the child left behind.
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    Recorded recorded;
    auto downloader = Download(package, recorded);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    auto requests = cdn.Requests();
    // Searched from the back, because the child asked for the same path earlier and the latest
    // request is the one from this run.
    auto resumed = std::find_if(requests.rbegin(), requests.rend(),
                                [&](const CdnRequest& r) { return r.path == hugePath; });
    ASSERT_NE(resumed, requests.rend());
    // 1048576 is 1 << 20, the size of the partial file: nothing already on disk is fetched again.
    EXPECT_EQ(resumed->range, "bytes=1048576-");
    EXPECT_EQ(resumed->status, 206);
    EXPECT_EQ(LoadText(package, "big/huge.bin"), huge);
    EXPECT_EQ(LoadText(package, "text/a.txt"), "small");
}

} // namespace
} // namespace KXTest
