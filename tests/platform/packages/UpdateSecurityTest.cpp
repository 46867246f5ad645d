// What a package takes from its server only goes forward: a lower sequence, an equal one with other
// content, an expired manifest and one signed by a key the app does not hold are refused, and the
// manifest in use stays as it was.
#include <gtest/gtest.h>

#include "PackSysFixture.h"
#include "TestCdn.h"
#include "packaging/CompressService.h"
#include "packaging/ManifestSigner.h"
#include "packaging/UnCompressService.h"
#include "platform/base/UnixTime.h"
#include "platform/packages/FileIO.h"

namespace KXTest {
namespace {

class UpdateSecurityTest : public PackSysFixture {
protected:
    BuildResult Publish(const std::string& version, const std::string& key, std::optional<int64_t> signedAt = {},
                        std::optional<int> validForDays = {}) {
        BuildOptions outputs;
        outputs.cdnOutput = cdnDir();
        outputs.signingKeyPem = key;
        outputs.signedAt = signedAt;
        outputs.validForDays = validForDays;
        return Build(version, {{"text/a.txt", "content of " + version}}, outputs);
    }
    void SetLive(const std::string& version) {
        ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage.version",
                                               {reinterpret_cast<const uint8_t*>(version.data()), version.size()}),
                  "");
    }
    // A new run of the app holding keys A and B, updated to what the server names and downloaded: the
    // error, or empty.
    std::string Run() {
        PackSys::Destroy();
        PackSys::Settings settings;
        settings.manifestPublicKeys = {ManifestSigner(keyA).PublicKeyHex(), ManifestSigner(keyB).PublicKeyHex()};
        PackSys::Initialize(settings);
        package = HostPackage(cdn->Root());
        auto version = package->RequestPackageVersionAsync(true, 60);
        Await(version);
        auto update = package->UpdatePackageManifestAsync(version->PackageVersion(), 60);
        Await(update);
        if (update->Status() != PackSys::OperationStatus::Succeed) return update->Error();
        auto download = package->CreateDownloader(10, 0, 60);
        download->BeginDownload();
        Await(download);
        return download->Status() == PackSys::OperationStatus::Succeed ? std::string() : download->Error();
    }

    const std::string keyA = ManifestSigner::GenerateKeyPem();
    const std::string keyB = ManifestSigner::GenerateKeyPem();
    const std::string keyC = ManifestSigner::GenerateKeyPem();
    std::unique_ptr<TestCdn> cdn;
    std::shared_ptr<PackSys::AssetPackage> package;
};

TEST_F(UpdateSecurityTest, OnlyForwardFreshAndAcceptedKeysAreTaken) {
    Publish("1.0.0", keyA);
    Publish("2.0.0", keyA);
    cdn = std::make_unique<TestCdn>(cdnDir());
    ASSERT_EQ(Run(), "");
    ASSERT_EQ(package->GetPackageVersion(), "2.0.0");

    // A manifest of sequence 2 with other content, validly signed.
    PackSys::PackageManifest twin("BasePackage", "2.0.1");
    twin.SetRelease(2, Base::UnixSeconds(), std::nullopt);
    const auto twinFile = CompressService().ProcessManifest(twin.Serialize());
    ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage_2.0.1.manifest", twinFile), "");
    ASSERT_EQ(PackSys::WriteFileAtomically(cdnDir() / "BasePackage_2.0.1.manifest.sig",
                                           ManifestSigner(keyA).SignatureFile(twinFile)),
              "");
    Publish("3.0.0", keyC);
    Publish("4.0.0", keyA, Base::UnixSeconds() - 10 * 86400, 1);

    const struct {
        const char* live;
        const char* refusal;
    } refused[] = {
        {"1.0.0", "the manifest of BasePackage 1.0.0 has sequence 1, lower than sequence 2 the app accepted "
                  "already: refused as a rollback"},
        {"2.0.1", "the manifest of BasePackage 2.0.1 has sequence 2, which the app accepted already with other "
                  "content: refused"},
        {"3.0.0", "which the app does not accept"},
        {"4.0.0", "the manifest of BasePackage 4.0.0 expired at "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.live);
        SetLive(c.live);
        const auto error = Run();
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        EXPECT_EQ(package->GetPackageVersion(), "2.0.0");
        EXPECT_EQ(LoadText(package, "text/a.txt"), "content of 2.0.0");
    }
    // The key named in the refusal is the one that signed.
    SetLive("3.0.0");
    EXPECT_NE(Run().find(ManifestSigner(keyC).KeyIdText()), std::string::npos);

    // Key B is accepted too, fresh manifests are, and old content comes back under a new sequence.
    Publish("5.0.0", keyB, std::nullopt, 1);
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(package->GetPackageVersion(), "5.0.0");
    RepublishOptions back{cdnDir(), "BasePackage", "1.0.0", "1.0.0-r6", keyA, std::nullopt, std::nullopt};
    EXPECT_EQ(RepublishPackage(back).manifest.Sequence(), 6u);
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(package->GetPackageVersion(), "1.0.0-r6");
    EXPECT_EQ(LoadText(package, "text/a.txt"), "content of 1.0.0");
}

TEST_F(UpdateSecurityTest, TheShippedManifestIsAFloorOnAFreshCache) {
    BuildOptions both;
    both.cdnOutput = cdnDir();
    both.streamingAssetsOutput = streamingDir();
    both.signingKeyPem = keyA;
    Publish("1.0.0", keyA);
    Build("2.0.0", {{"text/a.txt", "content of 2.0.0"}}, both);
    cdn = std::make_unique<TestCdn>(cdnDir());
    SetLive("1.0.0");
    const auto error = Run();
    EXPECT_NE(error.find("has sequence 1, lower than sequence 2"), std::string::npos) << error;
    EXPECT_EQ(package->GetPackageVersion(), "2.0.0");
}

} // namespace
} // namespace KXTest
