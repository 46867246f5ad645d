// Content roots and encodings: a file whose attempt fails moves on to the next root and resumes there,
// and every fetch asks for its body unencoded, refusing an encoding it did not ask for.
#include <gtest/gtest.h>

#include <condition_variable>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/io/WebTransport.h"
#include "support/NginxProcess.h"

namespace KXTest {
namespace {

using PackSys::DownloadErrorKind;
using PackSys::OperationStatus;

// The long file is the one whose bundle gets cut or gzipped in the tests below, so it has to be
// big enough to halve. The short one travels beside it and shows that a fault on one bundle's path
// leaves the other readable.
const AssetFiles kFiles = {{"big/long.txt", RandomText(40000, 11)}, {"text/hello.txt", "hello"}};

// FindAsset gives an optional index into Bundles(), and it is dereferenced unchecked, so the
// address must be one that was built. The name comes back without a leading slash; callers add "/"
// before comparing it with a request path.
std::string BundleOf(const BuildResult& build, const std::string& address) {
    return build.manifest.Bundles()[*build.manifest.FindAsset(address)].fileName;
}

TEST(ContentRootsRule, AttemptNGoesToRootNAndRepeatsAreDropped) {
    const PackSys::ContentRoots roots({"http://a", "", "http://b", "http://a", "http://c"});
    EXPECT_EQ(roots.List(), (std::vector<std::string>{"http://a", "http://b", "http://c"}));
    const char* expected[] = {"http://a/f", "http://b/f", "http://c/f", "http://a/f"};
    for (size_t attempt = 0; attempt < 4; ++attempt)
        EXPECT_EQ(roots.Address("f", attempt), expected[attempt]);
    // With no roots there is no count to wrap by, so the address is empty rather than an error.
    EXPECT_EQ(PackSys::ContentRoots().Address("f", 0), "");
}

class ContentRootsTest : public PackSysFixture {
protected:
    // Builds an initialized package whose downloads try the given roots in order. The result is
    // checked with EXPECT because gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    std::shared_ptr<PackSys::AssetPackage> PackageOn(std::vector<std::string> roots) {
        auto parameters = HostParameters("unused");
        auto remote = std::make_shared<TestRemoteServices>(std::move(roots));
        // This assignment replaces the whole parameter object that HostParameters filled in, so
        // anything added to it, like the manifest service below, has to be added afterwards.
        parameters.cacheFileSystemParameters = PackSys::FileSystemParameters::Cache(remote, std::make_shared<OffsetDecryption>());
        parameters.cacheFileSystemParameters.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
        auto package = PackSys::CreatePackage("BasePackage");
        auto op = package->InitializeAsync(parameters);
        Await(op);
        EXPECT_EQ(op->Status(), OperationStatus::Succeed) << op->Error();
        return package;
    }

    // Runs a download to its end and hands back the finished operation without judging its status,
    // since one caller expects it to fail. The retries count the attempts after the first: 1
    // allows two attempts in all. The callback holds a reference to errors, so that vector must
    // outlive the downloader.
    PackSys::DownloaderPtr Download(const std::shared_ptr<PackSys::AssetPackage>& package,
                                    std::vector<PackSys::DownloadErrorData>& errors, int retries) {
        auto downloader = package->CreateDownloader(10, retries, 60);
        // Set before BeginDownload so that the first failure is recorded too.
        downloader->SetDownloadErrorCallback([&errors](const PackSys::DownloadErrorData& e) { errors.push_back(e); });
        downloader->BeginDownload();
        Await(downloader);
        return downloader;
    }

    // Looks only at the top level of the bundle directory. The error_code form of the iterator
    // does not throw, so a directory that was never made counts as holding no partial files.
    std::vector<std::filesystem::path> PartialFiles() const {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(cacheBundles(), ec))
            if (entry.path().string().find(".part") != std::string::npos) found.push_back(entry.path());
        return found;
    }
};

TEST_F(ContentRootsTest, ThreeRootsRefusedCutThenServingResumesFromTheThird) {
    auto v1 = BuildCdn("1", kFiles);
    const std::string longPath = "/" + BundleOf(v1, "big/long.txt");
    // Taken from the size in the manifest, because the cut and the expected resume offset must be
    // the same number. A bundle of 40100 bytes would be cut after 20050 and resumed with
    // "bytes=20050-".
    const size_t half = v1.manifest.Bundles()[*v1.manifest.FindAsset("big/long.txt")].fileSize / 2;
    // A free port has no listener, so connecting to it is refused at once instead of timing out.
    const std::string refusing = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    // Both servers serve one directory, so the first half from one and the second half from the
    // other belong to the same bundle.
    TestCdn dying(cdnDir()), serving(cdnDir());
    // The fault is tied to the long bundle's path, so this root serves other files whole.
    dying.SetFault(longPath, {.cutAfter = half});
    StartPackSys();
    // The order is the scenario: attempt 0 is refused, attempt 1 is cut and attempt 2 is served.
    // Three retries allow four attempts, one more than needed.
    auto package = PackageOn({refusing, dying.Root(), serving.Root()});
    ASSERT_EQ(UpdateToServerVersion(package), "1");

    std::vector<PackSys::DownloadErrorData> errors;
    auto downloader = Download(package, errors, 3);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();

    // The long bundle: refused by the first root, cut by the second, resumed from the half on the third.
    std::vector<std::string> longErrors;
    // The short bundle can report errors of its own, so only those of the long one are kept.
    // FileName has no leading slash, hence the one added here.
    for (const auto& e : errors)
        if ("/" + e.FileName == longPath) longErrors.push_back(e.ErrorInfo);
    // The count has to be asserted before the two entries are indexed. They stand in the order the
    // callback saw them, so the first must name the refusing root and the second the dying one.
    ASSERT_EQ(longErrors.size(), 2u);
    EXPECT_NE(longErrors[0].find(refusing), std::string::npos) << longErrors[0];
    EXPECT_NE(longErrors[1].find(dying.Root()), std::string::npos) << longErrors[1];
    std::vector<CdnRequest> third;
    for (const auto& r : serving.Requests())
        if (r.path == longPath) third.push_back(r);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].range, "bytes=" + std::to_string(half) + "-");
    // Status 206 shows that the server sent just the missing part. A 200 would mean that the whole
    // body was sent again.
    EXPECT_EQ(third[0].status, 206);

    for (const auto& [address, content] : kFiles)
        EXPECT_EQ(LoadText(package, address), content) << address;
    EXPECT_TRUE(PartialFiles().empty());
}

// Collects the head of one answer the transport receives.
class HeadProbe final : public Engine::WebBodySink {
public:
    // The header is copied into a member because the test reads it after this callback has
    // returned. The mutex allows the callback and the waiting test to be on different threads.
    bool OnHead(const Engine::WebResponseHead& head) override {
        std::lock_guard lock(mutex_);
        encoding_ = std::string(head.Header("content-encoding"));
        return true;
    }
    bool OnBody(const uint8_t*, size_t) override { return true; }
    // Called when the transfer ends, whatever its outcome. A transfer that failed before any head
    // therefore wakes the waiter with an empty encoding instead of leaving it to the timeout.
    void Done() {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    std::string WaitForEncoding() {
        std::unique_lock lock(mutex_);
        // The predicate covers both a spurious wake-up and a Done that came before the wait began.
        // After 20 seconds the wait gives up and returns what there is, so the caller's assertion
        // fails rather than hangs.
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; });
        return encoding_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string encoding_;
    bool done_ = false;
};

TEST_F(ContentRootsTest, AnEdgeThatGzipsWhatMayBeGzippedServesUsUnencoded) {
    if (!NginxProcess::Program()) GTEST_SKIP() << "nginx is not installed (./kx deps installs nginx-light)";
    auto v1 = BuildCdn("1", kFiles);
    NginxProcess nginx(cdnDir(), NginxOptions{.gzipEverything = true});
    // The edge does compress for a client that accepts gzip.
    auto probe = std::make_shared<HeadProbe>();
    Engine::WebTransfer asked;
    asked.url = nginx.Url("/content/" + BundleOf(v1, "big/long.txt"));
    asked.headers = {{"Accept-Encoding", "gzip"}};
    asked.sink = probe;
    // The callback holds its own share of the probe, so the probe outlives the test body if the
    // wait times out before the transfer ends.
    Engine::WebTransport::Start(asked, [probe](Engine::WebTransferOutcome) { probe->Done(); });
    // This is the control: without it the test would also pass against a server that never
    // compresses anything.
    ASSERT_EQ(probe->WaitForEncoding(), "gzip");

    StartPackSys();
    auto package = PackageOn({nginx.Url("/content")});
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    std::vector<PackSys::DownloadErrorData> errors;
    // With no retries a single refused answer fails the download, so success means that the first
    // answer for each bundle was accepted.
    auto downloader = Download(package, errors, 0);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
    EXPECT_TRUE(errors.empty());
    for (const auto& [address, content] : kFiles)
        EXPECT_EQ(LoadText(package, address), content) << address;
}

TEST_F(ContentRootsTest, AServerThatGzipsRegardlessIsRefusedAndLeavesNoPartialFile) {
    auto v1 = BuildCdn("1", kFiles);
    TestCdn cdn(cdnDir());
    const std::string longPath = "/" + BundleOf(v1, "big/long.txt");
    // Only the bundle is gzipped. The version and manifest arrive plain, so the failure falls in
    // the download step.
    cdn.SetFault(longPath, {.gzip = true});
    StartPackSys();
    auto package = PackageOn({cdn.Root()});
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    std::vector<PackSys::DownloadErrorData> errors;
    auto downloader = Download(package, errors, 1);
    ASSERT_EQ(downloader->Status(), OperationStatus::Failed);
    EXPECT_NE(downloader->Error().find("Content-Encoding gzip"), std::string::npos) << downloader->Error();
    // One retry makes two attempts, and with a single root both go to the same server and are
    // refused alike.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& e : errors) {
        EXPECT_EQ(e.Kind, DownloadErrorKind::Encoding);
        EXPECT_NE(e.ErrorInfo.find("Response has Content-Encoding gzip, which was not asked for"), std::string::npos)
            << e.ErrorInfo;
    }
    // Both attempts started afresh: nothing of the gzipped answer was kept to resume onto.
    for (const auto& r : cdn.Requests()) {
        if (r.path == longPath) {
            EXPECT_EQ(r.range, "");
        }
    }
    EXPECT_TRUE(PartialFiles().empty());
}

TEST_F(ContentRootsTest, AGzippedVersionFileIsRefusedWithTheEncodingNamed) {
    BuildCdn("1", kFiles);
    TestCdn cdn(cdnDir());
    // The version file is the first thing an update asks for, so here the refusal has to surface
    // through the version request and not through a downloader.
    cdn.SetFault("/" + PackSys::AssetPackage::VersionFileName("BasePackage"), {.gzip = true});
    StartPackSys();
    auto package = PackageOn({cdn.Root()});
    auto version = package->RequestPackageVersionAsync(false, 60);
    Await(version);
    ASSERT_EQ(version->Status(), OperationStatus::Failed);
    EXPECT_NE(version->Error().find("Response has Content-Encoding gzip, which was not asked for"), std::string::npos)
        << version->Error();
}

TEST_F(ContentRootsTest, AContentRootNeverReadsLocalFiles) {
    BuildCdn("1", kFiles);
    StartPackSys();
    // The build has put a real version file in this directory, so a client that opened local paths
    // would succeed. It is tried both as a file URL and as a bare path.
    for (const std::string& root : {"file://" + cdnDir().string(), cdnDir().string()}) {
        auto package = PackageOn({root});
        auto version = package->RequestPackageVersionAsync(false, 60);
        Await(version);
        EXPECT_EQ(version->Status(), OperationStatus::Failed) << root;
        // PackageOn creates a package of the same name each time, so the second root needs a fresh
        // start.
        RestartPackSys();
    }
}

} // namespace
} // namespace KXTest
