// The cache under faults that leave whole files behind: a connection dropped after the last byte, a
// complete partial file from an earlier run, damage to a stored file, and a second process on the folder.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/packages/Sha256.h"

namespace KXTest {
namespace {

using PackSys::OperationStatus;

std::string RandomText(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (auto& c : text)
        c = static_cast<char>('a' + random() % 26);
    return text;
}

const PackSys::BundleInfo& BundleWith(const BuildResult& build, const std::string& address) {
    return build.manifest.Bundles()[*build.manifest.FindAsset(address)];
}

class CacheFaultsTest : public PackSysFixture {
protected:
    PackSys::DownloaderPtr Download(const std::shared_ptr<PackSys::AssetPackage>& package) {
        auto downloader = package->CreateDownloader(10, 3, 60);
        downloader->BeginDownload();
        Await(downloader);
        return downloader;
    }

    std::filesystem::path CachedFile(const PackSys::BundleInfo& bundle, const std::string& suffix = "") const {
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
    std::filesystem::copy_file(cdnDir() / bundle.fileName, CachedFile(bundle, ".part"));
    auto downloader = Download(package);
    ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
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
        const size_t fetched = cdn.RequestCount("/" + bundle.fileName);
        {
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
        EXPECT_EQ(downloader->TotalDownloadCount(), 1);
        downloader->BeginDownload();
        Await(downloader);
        ASSERT_EQ(downloader->Status(), OperationStatus::Succeed) << downloader->Error();
        EXPECT_EQ(cdn.RequestCount("/" + bundle.fileName), fetched + 1);
        EXPECT_EQ(LoadText(package, "big/file.txt"), content);
        EXPECT_EQ(PackSys::Sha256::OfFile(CachedFile(bundle)), bundle.fileHash);
        EXPECT_TRUE(log().Messages(Engine::LogType::Error).empty());
    }
}

} // namespace
} // namespace KXTest
