// Editor simulation and offline play read their own folders; nothing is downloaded.
#include <gtest/gtest.h>

#include "PackSysFixture.h"
#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"

namespace KXTest {
namespace {

using PackSys::OperationStatus;

// Holds the create, initialise and check sequence that the simulation and offline tests below
// share.
class LocalModesTest : public PackSysFixture {
protected:
    // Creates the package, initialises it and waits. The status check does not stop the test, so
    // the package comes back whether or not it matched. Passing Failed as `expected` turns a
    // refused initialisation into the passing case.
    std::shared_ptr<PackSys::AssetPackage> Init(const std::string& name,
                                                const PackSys::InitializeParameters& parameters,
                                                OperationStatus expected = OperationStatus::Succeed) {
        auto package = PackSys::CreatePackage(name);
        auto op = package->InitializeAsync(parameters);
        Await(op);
        EXPECT_EQ(op->Status(), expected) << op->Error();
        return package;
    }
};

TEST_F(LocalModesTest, EditorSimulationReadsItsPackageRoot) {
    BuildOptions outputs;
    // The build writes here and the Editor parameters below read from here, so both must use this
    // same path.
    outputs.editorOutput = dataDir() / "Bundles/Android/BasePackage/Simulate";
    Build("3", {{"text/a.txt", "editor a"}, {"code/x.bin", "x"}}, outputs);
    StartPackSys();
    auto package = Init("BasePackage", PackSys::EditorSimulateModeParameters{
                                           PackSys::FileSystemParameters::Editor(outputs.editorOutput)});
    EXPECT_EQ(UpdateToServerVersion(package), "3");
    // Checked after the manifest update, because the count is only of interest once the package
    // knows version 3 and its bundles.
    EXPECT_EQ(package->CreateDownloader(10, 3)->TotalDownloadCount(), 0);
    EXPECT_EQ(LoadText(package, "text/a.txt"), "editor a");
    auto async = package->LoadAssetAsync("code/x.bin");
    Await(async);
    ASSERT_TRUE(async->AssetObject()) << async->Error();
    EXPECT_EQ(async->AssetObject()->text(), "x");
    // LoadText hands a failed load back as its error text in angle brackets, so the test searches
    // for part of the message instead of comparing all of it.
    EXPECT_NE(LoadText(package, "text/missing.txt").find("asset not found"), std::string::npos);
}

TEST_F(LocalModesTest, OfflineReadsTheBuiltinFiles) {
    BuildOptions outputs;
    outputs.streamingAssetsOutput = streamingDir();
    // Build sorts the folders into groups, so "extra/" becomes bundle b0 and "text/" becomes b1.
    // Only b1 is marked built-in, as "text/" is the one folder listed.
    auto built = Build("5", {{"text/a.txt", "shipped"}, {"extra/b.txt", "not shipped"}}, outputs,
                       "DefaultPackage", {"text/"});
    StartPackSys();
    auto buildin = PackSys::FileSystemParameters::Buildin(std::make_shared<OffsetDecryption>());
    buildin.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
    auto package = Init("DefaultPackage", PackSys::OfflinePlayModeParameters{buildin});
    // The package-less LoadAssetAsync call further down has no package argument and depends on
    // this default being set first.
    PackSys::SetDefaultPackage(package);
    EXPECT_EQ(UpdateToServerVersion(package), "5");
    EXPECT_EQ(LoadText(package, "text/a.txt"), "shipped");
    EXPECT_NE(LoadText(package, "extra/b.txt").find("not shipped"), std::string::npos);
    auto viaDefault = PackSys::LoadAssetAsync("text/a.txt");
    Await(viaDefault);
    ASSERT_TRUE(viaDefault->AssetObject()) << viaDefault->Error();
    EXPECT_EQ(viaDefault->AssetObject()->text(), "shipped");
    // Size of the manifest as stored on disk, which is the compressed figure in the log line
    // checked next.
    auto stored = std::filesystem::file_size(streamingDir() / "pks/DefaultPackage/DefaultPackage_5.manifest");
    // The log text must match exactly. Its second number is the length of the serialised manifest
    // returned by Build, so the check ties the unpacked size to what was built.
    EXPECT_TRUE(log().Contains("清单文件解压缩完成，压缩大小: " + std::to_string(stored) +
                               ", 解压后大小: " + std::to_string(built.manifest.Serialize().size())));
}

TEST_F(LocalModesTest, OfflineWithoutCatalogNeedsItDisabled) {
    BuildOptions outputs;
    outputs.streamingAssetsOutput = streamingDir();
    Build("5", {{"text/a.txt", "a"}}, outputs, "DefaultPackage", {"text/"});
    const auto root = streamingDir() / "pks/DefaultPackage";
    // Removed after the build has written its output and before PackSys starts, so neither package
    // below sees a catalog.
    std::filesystem::remove(root / "BuildinCatalog.json");
    StartPackSys();
    // The explicit root lets the package named "Strict" point at the files built for
    // DefaultPackage.
    auto parameters = PackSys::FileSystemParameters::Buildin(std::make_shared<OffsetDecryption>(), root);
    parameters.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
    Init("Strict", PackSys::OfflinePlayModeParameters{parameters}, OperationStatus::Failed);
    // Apart from the package name, this flag is the only difference between the refused attempt
    // and the one that succeeds.
    parameters.AddParameter("DISABLE_CATALOG_FILE", true);
    auto package = Init("DefaultPackage", PackSys::OfflinePlayModeParameters{parameters});
    EXPECT_EQ(UpdateToServerVersion(package), "5");
    EXPECT_EQ(LoadText(package, "text/a.txt"), "a");
}

TEST_F(LocalModesTest, MisuseIsAClearError) {
    StartPackSys();
    // StartPackSys has already initialised PackSys, so a second Initialize without a Destroy in
    // between must throw.
    EXPECT_THROW(PackSys::Initialize({}), Base::InvalidOperationException);
    EXPECT_THROW(PackSys::CreatePackage("../x"), Base::ArgumentException);
    auto package = PackSys::CreatePackage("BasePackage");
    EXPECT_THROW(PackSys::CreatePackage("BasePackage"), Base::ArgumentException);
    auto buildin = PackSys::FileSystemParameters::Buildin();
    EXPECT_THROW(buildin.AddParameter("NO_SUCH_PARAMETER", true), Base::ArgumentException);
    // The key is one that the offline test uses with a bool. Here the value has another type, so
    // the type check is what throws.
    EXPECT_THROW(
        buildin.AddParameter("DISABLE_CATALOG_FILE", std::shared_ptr<PackSys::IManifestRestoreServices>()),
        Base::ArgumentException);
    // Using a package before it is initialised does not throw. The error arrives through the
    // operation or handle, in the same words for both calls.
    auto version = package->RequestPackageVersionAsync();
    Await(version);
    EXPECT_EQ(version->Error(), "package BasePackage is not initialised");
    EXPECT_EQ(package->LoadAssetSync("a")->Error(), "package BasePackage is not initialised");
    // The same package object gets its first initialisation here, on a folder that this test never
    // creates.
    auto missing = package->InitializeAsync(
        PackSys::EditorSimulateModeParameters{PackSys::FileSystemParameters::Editor(dataDir() / "none")});
    Await(missing);
    EXPECT_EQ(missing->Status(), OperationStatus::Failed);
    EXPECT_NE(missing->Error().find("does not exist"), std::string::npos) << missing->Error();
}

} // namespace
} // namespace KXTest
