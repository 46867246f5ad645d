#pragma once
// A stepped engine, PackSys initialised on fresh folders, and packages built with kx-pack's library code.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "packaging/PackageBuilder.h"
#include "platform/packages/PackSys.h"
#include "support/EngineFixture.h"

namespace KXTest {

// Every file at a root + "/" + name; one root unless a test gives more.
class TestRemoteServices final : public PackSys::IRemoteServices {
public:
    explicit TestRemoteServices(std::string root) : roots_({std::move(root)}) {}
    explicit TestRemoteServices(std::vector<std::string> roots) : roots_(std::move(roots)) {}
    PackSys::ContentRoots GetContentRoots() override { return roots_; }

private:
    PackSys::ContentRoots roots_;
};

// Opens bundles past the build's leading offset, as the launcher's service does.
class OffsetDecryption final : public PackSys::IDecryptionServices {
public:
    std::shared_ptr<PackSys::AssetBundle> LoadAssetBundle(const PackSys::DecryptFileInfo& info) override;
    std::shared_ptr<PackSys::AssetBundleCreateRequest>
    LoadAssetBundleAsync(const PackSys::DecryptFileInfo& info) override;
    std::shared_ptr<PackSys::AssetBundle>
    LoadAssetBundleFallback(const PackSys::DecryptFileInfo& info) override;
};

using AssetFiles = std::map<std::string, std::string>;

// `size` letters from a seeded generator: contents that compress poorly and differ by seed.
std::string RandomText(size_t size, uint32_t seed);

// Host play mode on `cdnRoot`, with the services HostPackage initialises a package with.
PackSys::HostPlayModeParameters HostParameters(const std::string& cdnRoot);

class PackSysFixture : public EngineFixture {
protected:
    PackSysFixture();
    ~PackSysFixture() override;

    std::filesystem::path cdnDir() const { return dataDir() / "cdn"; }
    std::filesystem::path streamingDir() const { return streamingAssets(); }
    std::filesystem::path persistentDir() const { return persistentData(); }
    std::filesystem::path cacheBundles(const std::string& package = "BasePackage") const {
        return persistentDir() / "pks" / package / "bundles";
    }

    // Builds `package` at `version` from `assets`; every asset whose address starts with "big/" or
    // "code/" gets its own bundle group, the rest one bundle per top folder, marked built-in when
    // `buildin` holds the folder.
    BuildResult Build(const std::string& version, const AssetFiles& assets, BuildOptions outputs,
                      const std::string& package = "BasePackage",
                      const std::vector<std::string>& buildin = {});
    BuildResult BuildCdn(const std::string& version, const AssetFiles& assets,
                         const std::string& package = "BasePackage");

    // On the app's folders, as the launcher starts it.
    void StartPackSys(const std::string& publicKey = {});
    // Destroys PackSys and starts it again on the same folders, as a new run of the app.
    void RestartPackSys(const std::string& publicKey = {});
    std::shared_ptr<PackSys::AssetPackage> HostPackage(const std::string& cdnRoot,
                                                       const std::string& name = "BasePackage");
    // Waits for an operation with real time passing for the worker threads.
    template <class Op> void Await(const std::shared_ptr<Op>& op, double seconds = 20) {
        ASSERT_TRUE(PumpUntil([&] { return op->isDone(); }, seconds)) << "operation did not finish";
    }
    // Initialised, version requested, manifest updated: the version, or empty after a failure.
    std::string UpdateToServerVersion(const std::shared_ptr<PackSys::AssetPackage>& package);
    std::string LoadText(const std::shared_ptr<PackSys::AssetPackage>& package, const std::string& address);
};

} // namespace KXTest
