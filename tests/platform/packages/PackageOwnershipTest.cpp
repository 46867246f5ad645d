// A package its owners drop while its work is on the background reader ends on the main thread (its
// destructor is main-thread only; a debug check fails the test otherwise), after that work came back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/packages/AssetBundle.h"

namespace KXTest {
namespace {

// Keeps the background reader busy until opened, so work queued behind it is in flight meanwhile. The job
// shares the gate's state, which it still touches after the gate has been opened and has gone.
class ReaderGate {
public:
    ReaderGate() {
        PackSys::BackgroundReader::Run(
            [state = state_] {
                std::unique_lock lock(state->mutex);
                state->opened.wait(lock, [&] { return state->isOpen; });
            },
            UINT32_MAX);
    }
    ~ReaderGate() { Open(); }
    void Open() {
        std::lock_guard lock(state_->mutex);
        state_->isOpen = true;
        state_->opened.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool isOpen = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class PackageOwnershipTest : public PackSysFixture {
protected:
    void SetUp() override {
        BuildCdn("1", {{"text/hello.txt", "hello"}});
        StartPackSys();
    }
    TestCdn cdn{cdnDir()};
};

TEST_F(PackageOwnershipTest, APackageDroppedWhileItInitialisesEndsOnTheMainThread) {
    auto package = PackSys::CreatePackage("BasePackage");
    std::weak_ptr<PackSys::AssetPackage> weak = package;
    PackSys::InitializationOperationPtr op;
    {
        ReaderGate gate;
        op = package->InitializeAsync(HostParameters(cdn.Root()));
        PackSys::Destroy();
        package.reset();
        EXPECT_FALSE(weak.expired()) << "the load in flight keeps the package";
    }
    Await(op);
    EXPECT_EQ(op->Status(), PackSys::OperationStatus::Succeed) << op->Error();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PackageOwnershipTest, APackageDroppedWhileItReadsAnAssetEndsOnTheMainThread) {
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    auto downloader = package->CreateDownloader(4, 0);
    downloader->BeginDownload();
    Await(downloader);
    std::weak_ptr<PackSys::AssetPackage> weak = package;
    PackSys::AssetHandlePtr handle;
    {
        ReaderGate gate;
        handle = package->LoadAssetAsync("text/hello.txt");
        PackSys::Destroy();
        package.reset();
        downloader.reset();
        EXPECT_FALSE(weak.expired()) << "the read in flight keeps the package";
    }
    Await(handle);
    ASSERT_EQ(handle->Status(), PackSys::OperationStatus::Succeed) << handle->Error();
    EXPECT_EQ(handle->AssetObject()->text(), "hello");
    EXPECT_TRUE(weak.expired());
}

// Waiting for a cache another holder has locked keeps nothing of the package: dropped meanwhile, it ends,
// and its initialisation says why.
TEST_F(PackageOwnershipTest, APackageDroppedWhileItWaitsForItsCacheEndsAndSaysSo) {
    const auto root = persistentDir() / "pks" / "BasePackage";
    std::filesystem::create_directories(root);
    const int fd = ::open((root / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    auto package = PackSys::CreatePackage("BasePackage");
    std::weak_ptr<PackSys::AssetPackage> weak = package;
    auto op = package->InitializeAsync(HostParameters(cdn.Root()));
    StepFrames(5);
    EXPECT_FALSE(op->isDone());
    PackSys::Destroy();
    package.reset();
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(StepUntil([&] { return op->isDone(); }, 10));
    EXPECT_EQ(op->Error(), "the package was destroyed while it waited for its cache");
    ::close(fd);
}

} // namespace
} // namespace KXTest
