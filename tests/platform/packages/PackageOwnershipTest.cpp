// A package its owners drop while its work is on the background reader ends on the main thread (its
// destructor is main-thread only; a debug check fails the test otherwise), after that work came back.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/packages/AssetBundle.h"

namespace KXTest {
namespace {

// Keeps the background reader busy until opened, so work queued behind it is in flight meanwhile.
class ReaderGate {
public:
    ReaderGate() {
        PackSys::BackgroundReader::Run(
            [this] {
                std::unique_lock lock(mutex_);
                open_.wait(lock, [this] { return isOpen_; });
            },
            UINT32_MAX);
    }
    ~ReaderGate() { Open(); }
    void Open() {
        std::lock_guard lock(mutex_);
        isOpen_ = true;
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool isOpen_ = false;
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

} // namespace
} // namespace KXTest
