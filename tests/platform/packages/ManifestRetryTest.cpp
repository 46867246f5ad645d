// A version whose manifest the server does not have yet is asked for again after growing pauses on the
// engine clock; a manifest served without its signature is refused at once, not waited for.
#include <gtest/gtest.h>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "packaging/ManifestSigner.h"
#include "platform/base/UnixTime.h"
#include "platform/packages/FileIO.h"

namespace KXTest {
namespace {

class ManifestRetryTest : public PackSysFixture {
protected:
    const std::string key = ManifestSigner::GenerateKeyPem();
};

TEST_F(ManifestRetryTest, SignedManifestsLateOrUnsigned) {
    const struct Case {
        const char* name;
        int manifestMissing;  // 404 answers before the manifest is served; -1: never served
        int signatureMissing; // the same for its signature
        bool succeeds;
        bool missing;
        size_t manifestAsks;
    } cases[] = {
        {"both arrive after two retries", 3, 3, true, false, 4},
        {"the manifest arrives before its signature", 1, 2, false, false, 2},
        {"never published", -1, -1, false, true, 5},
        {"published without a signature", 0, -1, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dataDir() / "persistent");
        std::filesystem::remove_all(cdnDir());
        BuildOptions outputs;
        outputs.cdnOutput = cdnDir();
        outputs.signingKeyPem = key;
        Build("1", {{"text/a.txt", "a"}}, outputs);
        TestCdn cdn(cdnDir());
        const std::string manifest = "/BasePackage_1.manifest";
        if (c.manifestMissing != 0) cdn.SetFault(manifest, {.status = 404, .times = c.manifestMissing});
        if (c.signatureMissing != 0)
            cdn.SetFault(manifest + ".sig", {.status = 404, .times = c.signatureMissing});
        PackSys::Destroy();
        StartPackSys(ManifestSigner(key).PublicKeyHex());
        auto package = HostPackage(cdn.Root());
        auto version = package->RequestPackageVersionAsync(true, 60);
        Await(version);
        const double start = clock().Now();
        auto update = package->UpdatePackageManifestAsync(version->PackageVersion(), 60);
        Await(update);
        EXPECT_EQ(update->Status() == PackSys::OperationStatus::Succeed, c.succeeds) << update->Error();
        EXPECT_EQ(update->ManifestMissing(), c.missing);
        EXPECT_EQ(cdn.RequestCount(manifest), c.manifestAsks);
        // At least the pauses of 1, 2, 4 and 8 s passed between the asks, one fewer than the asks.
        const double paused = clock().Now() - start;
        EXPECT_GE(paused, (1 << (c.manifestAsks - 1)) - 1 - 1e-6);
        if (c.succeeds) {
            EXPECT_EQ(package->GetPackageVersion(), "1");
        }
    }
}

// A server naming a version it never serves must not keep a player on an expired manifest: only one that
// still passes the release guard counts as an installed version to go on with.
TEST_F(ManifestRetryTest, OnlyAManifestInUseThatIsStillValidIsLeftToGoOnWith) {
    const struct Case {
        const char* name;
        std::optional<int> validForDays;
        bool missing;
    } cases[] = {{"valid", std::nullopt, true}, {"expired", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dataDir() / "persistent");
        std::filesystem::remove_all(cdnDir());
        std::filesystem::remove_all(streamingDir());
        BuildOptions outputs;
        outputs.cdnOutput = cdnDir();
        outputs.streamingAssetsOutput = streamingDir();
        outputs.signingKeyPem = key;
        outputs.signedAt = Base::UnixSeconds() - 10 * 86400;
        outputs.validForDays = c.validForDays;
        Build("1", {{"text/a.txt", "a"}}, outputs, "BasePackage", {"text"});
        const std::string two = "2";
        ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage.version",
                                               {reinterpret_cast<const uint8_t*>(two.data()), two.size()}),
                  "");
        TestCdn cdn(cdnDir());
        PackSys::Destroy();
        StartPackSys(ManifestSigner(key).PublicKeyHex());
        auto package = HostPackage(cdn.Root());
        ASSERT_EQ(package->GetPackageVersion(), "1");
        auto update = package->UpdatePackageManifestAsync("2", 60);
        Await(update);
        EXPECT_EQ(update->Status(), PackSys::OperationStatus::Failed);
        EXPECT_EQ(update->ManifestMissing(), c.missing) << update->Error();
        EXPECT_EQ(cdn.RequestCount("/BasePackage_2.manifest"), 5u);
        if (!c.missing) {
            EXPECT_NE(update->Error().find(
                          "the manifest in use is refused too: the manifest of BasePackage 1 expired at"),
                      std::string::npos)
                << update->Error();
        }
    }
}

} // namespace
} // namespace KXTest
