// kx-launcher against a hostile content server on loopback: whatever the server changes that the
// signature does not cover (the version file, the signature file, the bundles) or serves that the app
// must not take (an older, stale or foreign-signed manifest) ends in the failed dialog with the
// installed version kept; no refused case ever loads a code image, which the marker image would tell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "LauncherProcess.h"
#include "OnlineFlow.h"
#include "packaging/ManifestSigner.h"
#include "packaging/UnCompressService.h"
#include "platform/base/UnixTime.h"
#include "platform/packages/FileIO.h"
#include "support/TestImages.h"

using KXTest::LauncherProcess;

namespace {

namespace fs = std::filesystem;

// Publishes packages into the served folder, names one of them in the version file and runs the
// app on the result. The runs of one test share the persistent data, so each starts from what the
// earlier ones installed and accepted; the order of steps in a test therefore matters.
class UpdateSecurityAppTest : public KXTest::OnlineFlowFixture {
protected:
    // Set before any launcher starts, so that the child process can inherit it; the destructor
    // removes it again for the tests that follow in this process.
    UpdateSecurityAppTest() { setenv("KX_TEST_CODE_MARKER", marker().c_str(), 1); }
    ~UpdateSecurityAppTest() override { unsetenv("KX_TEST_CODE_MARKER"); }

    fs::path marker() const { return dataDir() / "code-loaded"; }

    // BasePackage with the marker game at `version` (its package text names the version), signed as told.
    void PublishBase(const std::string& version, const std::string& key, std::optional<int64_t> signedAt = {},
                     std::optional<int> validForDays = {}) {
        // Each version has its own asset folder, so nothing of another version gets into its
        // package.
        const auto folder = dataDir() / ("base-" + version);
        const std::map<std::string, std::vector<uint8_t>> assets = {
            {"Assets/ResourcesAB/AOTAssembly/allaot.txt", Bytes("TestMetaA|")},
            {"Assets/ResourcesAB/AOTAssembly/TestMetaA.bytes", KXTest::ImageFile("TestMetaA.dll")},
            {"Assets/ResourcesAB/Code/Bind.dll.bytes", KXTest::ImageFile("TestBind.dll")},
            {"Assets/ResourcesAB/Code/Game.dll.bytes", KXTest::ImageFile("TestGameMarker.dll")},
            {"Assets/ResourcesAB/Game/hello.txt", Bytes("hello " + version)}};
        for (const auto& [address, bytes] : assets) {
            fs::create_directories((folder / address).parent_path());
            // A fatal assertion leaves only this helper, not the test that called it. An empty
            // text means the write succeeded.
            ASSERT_EQ(PackSys::WriteFileAtomically(folder / address, bytes), "");
        }
        PackageDescription description;
        description.packageName = "BasePackage";
        description.codeImages = {"Assets/ResourcesAB/Code/Bind.dll.bytes", "Assets/ResourcesAB/Code/Game.dll.bytes"};
        // One rule covers all of "Assets/", so code and text share a single bundle; CodeBundle
        // relies on this when it takes the first one.
        description.bundles = {KXTest::Rule("code", {"Assets/"})};
        BuildOptions options;
        options.assetFolder = folder;
        options.packageVersion = version;
        options.cdnOutput = cdnFolder();
        // An empty key leaves the option unset, which publishes the package without a signature.
        if (!key.empty()) options.signingKeyPem = key;
        options.signedAt = signedAt;
        options.validForDays = validForDays;
        BuildPackage(description, options);
    }
    // This package keeps the same content and version throughout, so the outcomes in a test depend
    // on BasePackage alone.
    void PublishDefault(const std::string& key) {
        const auto folder = dataDir() / "default";
        fs::create_directories(folder / "Assets/UI");
        std::ofstream(folder / "Assets/UI/main.txt") << "main";
        PackageDescription description;
        description.packageName = "DefaultPackage";
        description.bundles = {KXTest::Rule("ui", {"Assets/UI/"}, {"buildin"})};
        BuildOptions options;
        options.assetFolder = folder;
        options.packageVersion = "1.0.0";
        options.cdnOutput = cdnFolder();
        if (!key.empty()) options.signingKeyPem = key;
        BuildPackage(description, options);
    }
    // Writes the text unchecked, which lets a case serve something that is no version at all.
    void SetLive(const std::string& version) const {
        std::ofstream(cdnFolder() / "BasePackage.version", std::ios::trunc) << version;
    }
    void Copy(const std::string& from, const std::string& to) const {
        fs::copy_file(cdnFolder() / from, cdnFolder() / to, fs::copy_options::overwrite_existing);
    }
    std::string Manifest(const std::string& version) const { return "BasePackage_" + version + ".manifest"; }
    // The version must have been published before: the result of the read is dereferenced without
    // a check.
    PackSys::PackageManifest Published(const std::string& version) const {
        const auto stored = PackSys::ReadWholeFile(cdnFolder() / Manifest(version));
        return PackSys::PackageManifest::Parse(UnCompressService().RestoreManifest(*stored));
    }
    std::string CodeBundle(const std::string& version) const { return Published(version).Bundles()[0].fileName; }

    // One run of the app holding `keys`; its exit code.
    int Run(const std::vector<std::string>& keys, std::string* errors = nullptr,
            std::vector<std::string>* printed = nullptr) {
        std::vector<std::string> arguments = {"--streaming-assets", streamingAssets().string(), "--persistent-data",
                                              persistentData().string(), "--network", "wifi"};
        // The option is repeated for each key, and only the public half is handed over. With no
        // keys the app gets no such option.
        for (const auto& key : keys)
            arguments.insert(arguments.end(), {"--manifest-public-key", ManifestSigner(key).PublicKeyHex()});
        LauncherProcess run(arguments);
        // The output is collected after the program has ended, so it covers the whole run.
        const int code = run.Wait();
        if (errors) *errors = run.Errors();
        if (printed) *printed = run.Lines();
        return code;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
    }
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // Made anew for each test, since the fixture is built anew. The first test gives the app keyA
    // and keyB; keyC stands for a signer it was not told of.
    const std::string keyA = ManifestSigner::GenerateKeyPem();
    const std::string keyB = ManifestSigner::GenerateKeyPem();
    const std::string keyC = ManifestSigner::GenerateKeyPem();
};

} // namespace

TEST_F(UpdateSecurityAppTest, WhatTheServerCannotSignIsRefusedAndTheInstalledVersionKeepsRunning) {
    // The order gives 1.0.0 sequence 1 and 2.0.0 sequence 2, which the rollback case below depends
    // on. The package published last is the live one, so the first run installs 2.0.0 without a
    // SetLive.
    PublishBase("1.0.0", keyA);
    PublishBase("2.0.0", keyA);
    PublishDefault(keyA);
    StartCdn();
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    const std::vector<std::string> keys = {keyA, keyB};
    std::vector<std::string> printed;
    ASSERT_EQ(Run(keys, nullptr, &printed), 0);
    EXPECT_TRUE(Has(printed, "bound: hello 2.0.0"));
    ASSERT_TRUE(fs::exists(marker()));
    // The good run has shown that the marker does appear when code is loaded. It is removed so
    // that its absence after a refused run means something.
    fs::remove(marker());

    // Each hostile change is made to the served folder, then undone.
    const struct Case {
        const char* name;
        // Runs before the version file is set from `lives`, so it may publish or copy files
        // freely.
        std::function<void()> serve;
        // Part of the error output, so that a case cannot pass by being refused for some other
        // reason.
        const char* refusal;
    } cases[] = {
        {"rollback to an older signed manifest", [&] { SetLive("1.0.0"); },
         "has sequence 1, lower than sequence 2 the app accepted already: refused as a rollback"},
        {"expired manifest", [&] { PublishBase("3.0.0", keyA, Base::UnixSeconds() - 10 * 86400, 1); },
         "the manifest of BasePackage 3.0.0 expired at "},
        {"a third key", [&] { PublishBase("4.0.0", keyC); }, "which the app does not accept"},
        {"unsigned manifest", [&] { PublishBase("5.0.0", ""); }, "the manifest signature cannot be downloaded"},
        {"signature of another manifest",
         [&] {
             // Both manifests are signed with keyA, so the key is accepted and only the signed
             // content fails to match.
             PublishBase("6.0.0", keyA);
             Copy(Manifest("2.0.0") + ".sig", Manifest("6.0.0") + ".sig");
         },
         "the manifest signature is not valid"},
        {"key id changed to the other accepted key",
         [&] {
             PublishBase("7.0.0", keyA);
             // The key id starts at byte 6 of the signature file. Naming keyB there makes the app
             // check a signature made by keyA against the wrong key, though it accepts both.
             auto sig = *PackSys::ReadWholeFile(cdnFolder() / (Manifest("7.0.0") + ".sig"));
             const auto idB = PackSys::KeyIdOf(*PackSys::ParsePublicKey(ManifestSigner(keyB).PublicKeyHex()));
             std::copy(idB.begin(), idB.end(), sig.begin() + 6);
             ASSERT_EQ(PackSys::WriteFileAtomically(cdnFolder() / (Manifest("7.0.0") + ".sig"), sig), "");
         },
         "the manifest signature is not valid"},
        {"an older manifest under a newer name",
         [&] {
             // Manifest and signature are a genuine pair, so the signature holds; only the version
             // inside the manifest gives the renaming away.
             Copy(Manifest("1.0.0"), Manifest("8.0.0"));
             Copy(Manifest("1.0.0") + ".sig", Manifest("8.0.0") + ".sig");
         },
         "the manifest is for BasePackage 1.0.0, not BasePackage 8.0.0"},
        {"version file naming a path", [&] { SetLive("../BasePackage"); }, "not a valid version text"},
    };
    // Matched to `cases` by index: a new case needs an entry at the same position. An empty one
    // means that the case sets the version file itself, as the rollback and the path case do.
    const std::vector<std::string> lives = {"", "3.0.0", "4.0.0", "5.0.0", "6.0.0", "7.0.0", "8.0.0", ""};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        c.serve();
        if (!lives[i].empty()) SetLive(lives[i]);
        std::string errors;
        EXPECT_EQ(Run(keys, &errors, &printed), 3) << errors;
        EXPECT_TRUE(Has(printed, "download failed: the failed dialog is shown"));
        EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
        // Not even the installed version's code is loaded in a run that ends in the failed dialog.
        EXPECT_FALSE(fs::exists(marker()));
        // Makes the installed version live again, so the next case starts from the same state.
        SetLive("2.0.0");
    }

    // Back on an honest server the installed version runs as it was, without a download.
    const auto before = cdn->Requests().size();
    std::string errors;
    ASSERT_EQ(Run(keys, &errors, &printed), 0) << errors;
    EXPECT_TRUE(Has(printed, "bound: hello 2.0.0"));
    const auto requests = cdn->Requests();
    // Starts at `before`, because the list still holds the bundle requests of the earlier runs.
    for (size_t i = before; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].find(".bundle"), std::string::npos) << requests[i];

    // A newer, validly signed manifest whose code bundle the server replaced: the hash refuses the bundle.
    fs::remove(marker());
    PublishBase("9.0.0", keyA);
    // The replacement is a real bundle of 1.0.0 under the name the 9.0.0 manifest gives. The
    // manifest itself is untouched, so its signature still holds.
    Copy(CodeBundle("1.0.0"), CodeBundle("9.0.0"));
    // Its delta from the installed bundle too, so the replaced whole bundle is what the app falls back to.
    const auto tampered = Published("9.0.0");
    for (const auto& delta : tampered.Deltas())
        Copy(CodeBundle("1.0.0"), delta.fileName);
    SetLive("9.0.0");
    EXPECT_EQ(Run(keys, &errors, &printed), 3) << errors;
    EXPECT_FALSE(fs::exists(marker()));

    // A fresh manifest with an expiry, signed by the second key, is taken.
    PublishBase("10.0.0", keyB, std::nullopt, 1);
    // The refused 9.0.0 must not stand in the way of a later version, and the signer may change
    // from keyA to keyB between two updates.
    SetLive("10.0.0");
    ASSERT_EQ(Run(keys, &errors, &printed), 0) << errors;
    EXPECT_TRUE(Has(printed, "bound: hello 10.0.0"));
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(UpdateSecurityAppTest, WithoutAKeyPackageCodeRunsOnlyUnderAllowUnsignedCode) {
    PublishBase("1.0.0", "");
    PublishDefault("");
    StartCdn();
    // The closing brace is left off, so that the second half of the test can append a member to
    // the same configuration.
    const std::string config = R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"";
    WriteConfig(config + "}");
    std::string errors;
    std::vector<std::string> printed;
    // The code is 5 and not the 3 of a refused update: here the update goes through and it is the
    // game's start that fails.
    EXPECT_EQ(Run({}, &errors, &printed), 5) << "the game entry failed";
    EXPECT_NE(errors.find("the code of BasePackage is not run: the app has no manifest public key to verify it with"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(Has(printed, "bound: hello 1.0.0"));
    EXPECT_FALSE(fs::exists(marker()));

    WriteConfig(config + R"(,"allowUnsignedCode":true})");
    // Same package and same persistent data as before; only the added configuration member makes
    // the difference.
    EXPECT_EQ(Run({}, &errors, &printed), 0) << errors;
    EXPECT_TRUE(Has(printed, "bound: hello 1.0.0"));
    EXPECT_NE(errors.find("[Warning] allowUnsignedCode: the code of BasePackage runs unverified"), std::string::npos)
        << errors;
    EXPECT_TRUE(fs::exists(marker()));
}
