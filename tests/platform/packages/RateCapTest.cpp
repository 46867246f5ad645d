// The download rate cap: the token bucket on a chosen clock, and a capped download over parallel
// transfers on the engine's stepped clock.
#include <gtest/gtest.h>


#include "PackSysFixture.h"
#include "TestCdn.h"
#include "platform/packages/internal/TokenBucket.h"

namespace KXTest {
namespace {

using PackSys::TokenBucket;

TEST(TokenBucketTest, RefillsAtTheRateUpToOneBurstAndPaysOffDebt) {
    TokenBucket bucket;
    EXPECT_TRUE(bucket.HasTokens(0));
    bucket.SetRate(1'000'000, 0);
    EXPECT_EQ(bucket.Burst(), 100'000);
    // Starts with one burst; a take may overdraw it.
    EXPECT_TRUE(bucket.HasTokens(0));
    bucket.Take(300'000, 0);
    EXPECT_FALSE(bucket.HasTokens(0.1));
    EXPECT_FALSE(bucket.HasTokens(0.2));
    EXPECT_TRUE(bucket.HasTokens(0.2001));
    // A long pause banks no more than one burst.
    bucket.Take(1, 0.2001);
    EXPECT_TRUE(bucket.HasTokens(100));
    bucket.Take(100'000, 100);
    EXPECT_FALSE(bucket.HasTokens(100));
    // A slow cap still lets a transfer's buffer through at once.
    bucket.SetRate(1000, 100);
    EXPECT_EQ(bucket.Burst(), 16384);
    bucket.SetRate(0, 100);
    EXPECT_TRUE(bucket.HasTokens(100));
}

class RateCapTest : public PackSysFixture {};

TEST_F(RateCapTest, FourParallelTransfersShareOneCapOnTheEngineClock) {
    AssetFiles files;
    for (int i = 0; i < 4; ++i)
        files["big/f" + std::to_string(i) + ".txt"] = RandomText(512 * 1024, static_cast<uint32_t>(i + 1));
    BuildCdn("1", files);
    TestCdn cdn(cdnDir());
    // The four answers start together, however the transfers happen to be scheduled.
    cdn.GatherFirst(4);
    StartPackSys();
    auto package = HostPackage(cdn.Root());
    ASSERT_EQ(UpdateToServerVersion(package), "1");
    auto downloader = package->CreateDownloader(4, 3, 60);
    constexpr int64_t Rate = 256 * 1024;
    downloader->SetMaxDownloadRate(Rate);
    EXPECT_EQ(downloader->MaxDownloadRate(), Rate);
    const double start = clock().Now();
    downloader->BeginDownload();
    Await(downloader, 120);
    ASSERT_EQ(downloader->Status(), PackSys::OperationStatus::Succeed) << downloader->Error();
    EXPECT_EQ(cdn.MaxConcurrent(), 4u);
    // 2 MiB at 256 KiB/s: at least the bytes beyond one burst and one buffer per transfer, paid in time.
    const double least = static_cast<double>(2 * 1024 * 1024 - 4 * 64 * 1024 - 26215) / Rate;
    EXPECT_GE(clock().Now() - start, least);
}

} // namespace
} // namespace KXTest
