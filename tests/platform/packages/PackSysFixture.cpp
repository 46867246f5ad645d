/*
 * Builds small packages from in-memory files and drives the package system through the steps the
 * tests share. Build writes the assets to a folder, derives one bundle rule per group and hands
 * both to the package builder; BuildCdn sends the result to the folder a test server serves.
 * StartPackSys has to come before HostPackage, which creates and initializes a package, and
 * UpdateToServerVersion then brings it to the server's version. Bundles are loaded past a fixed
 * leading offset that the build side defines.
 */
#include "PackSysFixture.h"

#include <random>
#include <set>

#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/packages/FileIO.h"

namespace KXTest {

// Uses the raw mt19937 output, whose sequence the standard fixes, instead of a distribution, whose
// results may differ between libraries. The same size and seed therefore give the same text
// everywhere.
std::string RandomText(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (auto& c : text)
        c = static_cast<char>('a' + random() % 26);
    return text;
}

std::shared_ptr<PackSys::AssetBundle>
OffsetDecryption::LoadAssetBundle(const PackSys::DecryptFileInfo& info) {
    // The offset is the builder's own constant, so reading and writing cannot drift apart. The
    // async version must use the same one.
    return PackSys::AssetBundle::LoadFromFile(info.FileLoadPath, info.FileLoadCRC,
                                              PackageDescription::DefaultBundleOffset);
}

std::shared_ptr<PackSys::AssetBundleCreateRequest>
OffsetDecryption::LoadAssetBundleAsync(const PackSys::DecryptFileInfo& info) {
    return PackSys::AssetBundle::LoadFromFileAsync(info.FileLoadPath, info.FileLoadCRC,
                                                   PackageDescription::DefaultBundleOffset);
}

std::shared_ptr<PackSys::AssetBundle>
OffsetDecryption::LoadAssetBundleFallback(const PackSys::DecryptFileInfo&) {
    throw Base::NotImplementedException("fallback bundle load");
}

PackSysFixture::PackSysFixture() = default;

PackSysFixture::~PackSysFixture() {
    PackSys::Destroy();
}

// Files under big/ and code/ get a bundle each, the others one per top folder: big/f0.txt,
// text/a.txt and text/b.txt give the groups "big/f0.txt" and "text/". The set removes duplicates
// and sorts, so bundle numbering does not depend on the input. outputs is a copy, so callers can
// reuse theirs for the next version.
BuildResult PackSysFixture::Build(const std::string& version, const AssetFiles& assets, BuildOptions outputs,
                                  const std::string& package, const std::vector<std::string>& buildin) {
    auto folder = dataDir() / ("assets-" + package + "-" + version);
    // Building the same version again must not pick up files from the earlier build.
    std::filesystem::remove_all(folder);
    std::set<std::string> groups;
    for (const auto& [address, content] : assets) {
        auto path = folder / address;
        std::filesystem::create_directories(path.parent_path());
        std::string error = PackSys::WriteFileAtomically(
            path, {reinterpret_cast<const uint8_t*>(content.data()), content.size()});
        if (!error.empty()) throw std::runtime_error(error);
        auto slash = address.find('/');
        bool single = address.starts_with("big/") || address.starts_with("code/");
        groups.insert(single ? address : address.substr(0, slash + 1));
    }
    PackageDescription description;
    description.packageName = package;
    for (const auto& group : groups) {
        BundleRule rule;
        rule.name = "b" + std::to_string(description.bundles.size());
        rule.assets = {group};
        // Takes the top folder back out of the group, slash included: "big/f0.txt" gives "big/".
        std::string top = group.substr(0, group.find('/') + 1);
        rule.tags = {top == "tagged/" ? "buildin" : "other"};
        rule.buildin = std::find(buildin.begin(), buildin.end(), top) != buildin.end();
        description.bundles.push_back(rule);
    }
    outputs.assetFolder = folder;
    outputs.packageVersion = version;
    return BuildPackage(description, outputs);
}

BuildResult PackSysFixture::BuildCdn(const std::string& version, const AssetFiles& assets,
                                     const std::string& package) {
    BuildOptions outputs;
    outputs.cdnOutput = cdnDir();
    return Build(version, assets, outputs, package);
}

void PackSysFixture::StartPackSys(const std::string& publicKey) {
    PackSys::Settings settings;
    if (!publicKey.empty()) settings.manifestPublicKeys = {publicKey};
    PackSys::Initialize(settings);
}

// Files on disk stay as they are, so this stands for the next run of the program. Packages from
// before the restart must be created again.
void PackSysFixture::RestartPackSys(const std::string& publicKey) {
    PackSys::Destroy();
    StartPackSys(publicKey);
}

std::shared_ptr<PackSys::AssetPackage> PackSysFixture::HostPackage(const std::string& cdnRoot,
                                                                   const std::string& name) {
    auto package = PackSys::CreatePackage(name);
    auto op = package->InitializeAsync(HostParameters(cdnRoot));
    Await(op);
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The package is returned even if initialization failed.
    EXPECT_EQ(op->Status(), PackSys::OperationStatus::Succeed) << op->Error();
    return package;
}

// Both file systems need the manifest service, since either may supply a packed manifest.
PackSys::HostPlayModeParameters HostParameters(const std::string& cdnRoot) {
    auto remote = std::make_shared<TestRemoteServices>(cdnRoot);
    auto decryption = std::make_shared<OffsetDecryption>();
    PackSys::HostPlayModeParameters parameters{PackSys::FileSystemParameters::Buildin(decryption),
                                               PackSys::FileSystemParameters::Cache(remote, decryption)};
    parameters.buildinFileSystemParameters.AddParameter("MANIFEST_SERVICES",
                                                        std::make_shared<UnCompressService>());
    parameters.cacheFileSystemParameters.AddParameter("MANIFEST_SERVICES",
                                                      std::make_shared<UnCompressService>());
    return parameters;
}

// Returns the new version, or an empty string after recording a failure, so a caller's comparison
// with the expected version fails too.
std::string PackSysFixture::UpdateToServerVersion(const std::shared_ptr<PackSys::AssetPackage>& package) {
    auto version = package->RequestPackageVersionAsync(true, 60);
    Await(version);
    if (version->Status() != PackSys::OperationStatus::Succeed) {
        ADD_FAILURE() << version->Error();
        return {};
    }
    auto update = package->UpdatePackageManifestAsync(version->PackageVersion(), 60);
    Await(update);
    if (update->Status() != PackSys::OperationStatus::Succeed) {
        ADD_FAILURE() << update->Error();
        return {};
    }
    return version->PackageVersion();
}

std::string PackSysFixture::LoadText(const std::shared_ptr<PackSys::AssetPackage>& package,
                                     const std::string& address) {
    auto handle = package->LoadAssetSync(address);
    // The angle brackets set an error apart from real content, while tests can still search it for
    // the cause.
    if (!handle->AssetObject()) return "<" + handle->Error() + ">";
    std::string text = handle->AssetObject()->text();
    handle->Release();
    return text;
}

} // namespace KXTest
