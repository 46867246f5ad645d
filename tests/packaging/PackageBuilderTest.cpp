// What the package builder writes for each output, as PackSys and the launcher rely on it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "packaging/ManifestSigner.h"
#include "packaging/PackageBuilder.h"
#include "packaging/StreamingAssetsDefine.h"
#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/packages/AssetBundle.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/ManifestSignature.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Tests lay out loose files with Put, run BuildPackage on them and read the written files back
// through the run-time classes, so builder and reader are checked against each other. Everything
// lives under the temporary folder.
class PackageBuilderTest : public ::testing::Test {
protected:
    void Put(const std::string& address, const std::string& content) {
        auto path = assets() / address;
        fs::create_directories(path.parent_path());
        ASSERT_EQ(PackSys::WriteFileAtomically(
                      path, {reinterpret_cast<const uint8_t*>(content.data()), content.size()}),
                  "");
    }
    fs::path assets() const { return dir.path() / "assets"; }
    // A file that cannot be read gives "<missing>", so a comparison fails with readable text and
    // no empty optional is dereferenced.
    std::string Text(const fs::path& path) {
        auto bytes = PackSys::ReadWholeFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }

    PackageDescription Description() {
        // The version 7 ends up in file names such as BasePackage_7.manifest. The code bundle
        // takes a whole folder, the aot bundle a single file, and only the first is built in. A
        // test that does not write Game.dll.bytes has to clear codeImages, because the builder
        // refuses a listed image without a file.
        return PackageDescription::Parse(R"({
            "package": "BasePackage", "version": "7",
            "codeImages": ["Assets/ResourcesAB/Code/Game.dll.bytes"],
            "bundles": [
                {"name": "code", "assets": ["Assets/ResourcesAB/Code/"], "tags": ["buildin"], "buildin": true},
                {"name": "aot", "assets": ["Assets/ResourcesAB/AOTAssembly/allaot.txt"]}
            ]})");
    }

    KXTest::TempDir dir;
    KXTest::LogCapture log;
};

TEST_F(PackageBuilderTest, WritesCdnBuiltinAndEditorOutputs) {
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    Put("Assets/ResourcesAB/Code/Game.dll.bytes", std::string("\x00\x01\x5A\xFF", 4));
    Put("Assets/ResourcesAB/Code/Game.pdb.bytes", "symbols");
    Put("Assets/ResourcesAB/AOTAssembly/allaot.txt", "a|b");
    BuildOptions options;
    options.assetFolder = assets();
    options.cdnOutput = dir.path() / "cdn";
    options.streamingAssetsOutput = dir.path() / "streaming";
    options.editorOutput = dir.path() / "editor";
    auto result = BuildPackage(Description(), options);

    ASSERT_EQ(result.manifest.Bundles().size(), 2u);
    EXPECT_EQ(Text(dir.path() / "cdn/BasePackage.version"), "7");
    auto stored = PackSys::ReadWholeFile(dir.path() / "cdn/BasePackage_7.manifest");
    ASSERT_TRUE(stored);
    // The CDN manifest is stored compressed and must be restored before parsing, unlike the editor
    // one below.
    auto manifest = PackSys::PackageManifest::Parse(UnCompressService().RestoreManifest(*stored));
    EXPECT_EQ(manifest.PackageName(), "BasePackage");
    EXPECT_EQ(manifest.PackageVersion(), "7");
    // Two assets from the code folder and the list make three.
    EXPECT_EQ(manifest.AssetCount(), 3u);

    // Bundles: opened past the leading offset, code images scrambled with the byte, the rest plain.
    const auto& code = manifest.Bundles()[*manifest.FindAsset("Assets/ResourcesAB/Code/Game.dll.bytes")];
    EXPECT_EQ(code.tags, std::vector<std::string>{"buildin"});
    auto bundle = PackSys::AssetBundle::LoadFromFile(dir.path() / "cdn" / code.fileName, code.fileCRC,
                                                     PackageDescription::DefaultBundleOffset);
    auto image = bundle->ReadAsset("Assets/ResourcesAB/Code/Game.dll.bytes");
    ASSERT_TRUE(image);
    // Written out, these are 0x5A, 0x5B, 0x00 and 0xA5.
    std::vector<uint8_t> expected = {0x00 ^ 0x5A, 0x01 ^ 0x5A, 0x5A ^ 0x5A, 0xFF ^ 0x5A};
    EXPECT_EQ(*image, expected);
    // The debug file lies in the same bundle but is not listed in codeImages, so it stays plain.
    auto symbols = bundle->ReadAsset("Assets/ResourcesAB/Code/Game.pdb.bytes");
    EXPECT_EQ(std::string(symbols->begin(), symbols->end()), "symbols");
    // The hash covers the whole file, including the leading bytes that are skipped when the bundle
    // is opened.
    EXPECT_EQ(PackSys::Sha256::OfFile(dir.path() / "cdn" / code.fileName), code.fileHash);

    // Built-in: only the bundles marked so, listed in the catalog.
    fs::path buildin = dir.path() / "streaming" / StreamingAssetsDefine::RootFolderName / "BasePackage";
    auto catalog = nlohmann::json::parse(Text(buildin / "BuildinCatalog.json"));
    // Compares the whole array, so an extra entry fails as well as a missing one.
    EXPECT_EQ(catalog["BuildinFiles"], nlohmann::json::array({code.fileName}));
    EXPECT_TRUE(fs::exists(buildin / code.fileName));
    const auto& aot = manifest.Bundles()[*manifest.FindAsset("Assets/ResourcesAB/AOTAssembly/allaot.txt")];
    EXPECT_FALSE(fs::exists(buildin / aot.fileName));
    EXPECT_EQ(Text(buildin / "BasePackage.version"), "7");

    // Editor: plain manifest and loose assets (code images scrambled as in bundles).
    auto editorManifest = PackSys::PackageManifest::Parse(
        *PackSys::ReadWholeFile(dir.path() / "editor/BasePackage_7.manifest"));
    EXPECT_EQ(editorManifest.AssetCount(), 3u);
    EXPECT_EQ(Text(dir.path() / "editor/Assets/ResourcesAB/AOTAssembly/allaot.txt"), "a|b");
    EXPECT_EQ(*PackSys::ReadWholeFile(dir.path() / "editor/Assets/ResourcesAB/Code/Game.dll.bytes"),
              expected);
}

TEST_F(PackageBuilderTest, EverythingTheEntryNeedsShipsWithTheAppWhenAsked) {
    // The three bundles differ in their marks: config is flagged as built in, game only has the
    // "buildin" tag, and levels has neither. With the option off only config ships; with it on
    // game ships too, while levels stays out both times.
    const auto description = PackageDescription::Parse(R"({
        "package": "DefaultPackage", "version": "1",
        "bundles": [
            {"name": "config", "assets": ["Assets/Config/"], "tags": ["buildin"], "buildin": true},
            {"name": "game", "assets": ["Assets/ResourcesAB/"], "tags": ["buildin"]},
            {"name": "levels", "assets": ["Assets/Levels/"]}
        ]})");
    Put("Assets/Config/a.bytes", "a");
    Put("Assets/ResourcesAB/Scenes/Main.json", "{}");
    Put("Assets/Levels/one.bytes", "1");
    for (const bool entry : {false, true}) {
        SCOPED_TRACE(entry ? "--buildin-entry" : "marked bundles only");
        BuildOptions options;
        options.assetFolder = assets();
        // Each run writes to its own folder, so files of one cannot satisfy the checks of the
        // other.
        options.streamingAssetsOutput = dir.path() / (entry ? "entry" : "marked");
        options.buildinEntry = entry;
        const auto result = BuildPackage(description, options);
        std::vector<std::string> expected;
        // File names continue after the bundle name and an underscore, so they are matched by
        // prefix. Manifest order is kept because the comparison with the catalog depends on order.
        for (const auto& bundle : result.manifest.Bundles())
            if (bundle.fileName.starts_with("config_") || (entry && bundle.fileName.starts_with("game_")))
                expected.push_back(bundle.fileName);
        const fs::path buildin =
            options.streamingAssetsOutput / StreamingAssetsDefine::RootFolderName / "DefaultPackage";
        const auto catalog = nlohmann::json::parse(Text(buildin / "BuildinCatalog.json"));
        EXPECT_EQ(catalog["BuildinFiles"].get<std::vector<std::string>>(), expected);
        // Checks both directions: an expected bundle must be there and any other must be absent.
        for (const auto& bundle : result.manifest.Bundles())
            EXPECT_EQ(fs::exists(buildin / bundle.fileName),
                      std::ranges::find(expected, bundle.fileName) != expected.end())
                << bundle.fileName;
    }
}

TEST_F(PackageBuilderTest, SignsEveryManifestItWrites) {
    Put("Assets/ResourcesAB/AOTAssembly/allaot.txt", "a");
    BuildOptions options;
    options.assetFolder = assets();
    options.cdnOutput = dir.path() / "cdn";
    options.signingKeyPem = ManifestSigner::GenerateKeyPem();
    auto description = Description();
    // No code image is written in this test, and a listed one without a file would be refused. The
    // code bundle then matches nothing, which the builder accepts.
    description.codeImages.clear();
    BuildPackage(description, options);
    // The key goes through its hex form, the same form in which the app's settings hold it.
    auto key = PackSys::ParsePublicKey(ManifestSigner(*options.signingKeyPem).PublicKeyHex());
    ASSERT_TRUE(key);
    // The signature is made over the bytes as stored, so the file is checked as read, without
    // restoring it first.
    auto manifest = *PackSys::ReadWholeFile(dir.path() / "cdn/BasePackage_7.manifest");
    auto signature = *PackSys::ReadWholeFile(dir.path() / "cdn/BasePackage_7.manifest.sig");
    const std::vector<PackSys::Ed25519PublicKey> keys{*key};
    // An empty string means the signature is valid; otherwise the result is the reason.
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, signature, keys), "");
    // The signature file names the key that made it.
    const auto file = PackSys::SignatureFile::Parse(signature);
    ASSERT_TRUE(file && file->keyId);
    EXPECT_EQ(PackSys::KeyIdText(*file->keyId), ManifestSigner(*options.signingKeyPem).KeyIdText());
    // A single changed bit in the last byte is enough to make the same signature invalid.
    manifest.back() ^= 1;
    EXPECT_EQ(PackSys::CheckManifestSignature(manifest, signature, keys), "the manifest signature is not valid");
}

// Each problem is removed before the next is set up, so each throw has one cause: an asset without
// a bundle, an unusable version, and a listed code image without a file.
TEST_F(PackageBuilderTest, RefusesWhatItCannotPack) {
    Put("Assets/ResourcesAB/AOTAssembly/allaot.txt", "a");
    Put("Assets/Other/stray.txt", "no bundle takes it");
    BuildOptions options;
    options.assetFolder = assets();
    options.cdnOutput = dir.path() / "cdn";
    auto description = Description();
    description.codeImages.clear();
    EXPECT_THROW(BuildPackage(description, options), Base::ArgumentException);
    fs::remove(assets() / "Assets/Other/stray.txt");
    // The version becomes part of file names, where "../1" would act as a path.
    options.packageVersion = "../1";
    EXPECT_THROW(BuildPackage(description, options), Base::ArgumentException);
    options.packageVersion = "1";
    description.codeImages = {"Assets/ResourcesAB/Code/Missing.dll.bytes"};
    EXPECT_THROW(BuildPackage(description, options), Base::ArgumentException);
    // All three refusals come before anything is written, so not even the output folder exists.
    EXPECT_FALSE(fs::exists(dir.path() / "cdn"));
}

} // namespace
