#pragma once
// One asset package: initialised in a play mode, brought to a manifest version, its missing bundles
// downloaded, its assets loaded by address. Main thread only; its operations complete on the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/AssetHandle.h"
#include "platform/packages/Downloader.h"
#include "platform/packages/FileSystemParameters.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PackageManifest.h"
#include "platform/packages/PackageOperation.h"
#include "platform/packages/Result.h"

namespace PackSys {

class CacheIndex;
struct Settings;
class CacheLock;

enum class PlayMode { None, EditorSimulate, Offline, Host };

class KX_API AssetPackage : public std::enable_shared_from_this<AssetPackage> {
public:
    static constexpr const char* CatalogFileName = "BuildinCatalog.json";
    static std::string VersionFileName(const std::string& packageName) { return packageName + ".version"; }
    static std::string ManifestFileName(const std::string& packageName, const std::string& version) {
        return packageName + "_" + version + ".manifest";
    }

    AssetPackage(std::string packageName, const Settings& settings);
    ~AssetPackage();
    AssetPackage(const AssetPackage&) = delete;
    AssetPackage& operator=(const AssetPackage&) = delete;

    const std::string& PackageName() const { return packageName_; }
    PlayMode Mode() const { return mode_; }
    // The version of the manifest in use, empty while there is none.
    std::string GetPackageVersion() const;
    // With manifest keys configured, a manifest is used only after its signature checked out.
    bool RequiresSignedManifest() const { return !publicKeys_.empty(); }
    bool ManifestVerified() const { return !publicKeys_.empty() && active_ != nullptr; }

    InitializationOperationPtr InitializeAsync(const InitializeParameters& parameters);
    // The newest version the package's source offers: the server's version file in host mode (with a
    // time stamp appended to pass caches), the version file of the built-in or editor folder otherwise.
    RequestPackageVersionOperationPtr RequestPackageVersionAsync(bool appendTimeTicks = true,
                                                                 int timeout = 60);
    // Makes the manifest of `packageVersion` the one in use, downloading it when needed. It becomes
    // current, also for the next start, only once it is complete and verified.
    UpdatePackageManifestOperationPtr UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                 int timeout = 60);

    // Every bundle of the manifest in use that is neither built in nor cached.
    DownloaderPtr CreateDownloader(int downloadingMaxNumber, int failedTryAgain, int timeout = 60);
    // The missing bundles that carry at least one of `tags`.
    DownloaderPtr CreateDownloader(const std::vector<std::string>& tags, int downloadingMaxNumber,
                                   int failedTryAgain, int timeout = 60);

    AssetHandlePtr LoadAssetSync(const std::string& address);
    AssetHandlePtr LoadAssetAsync(const std::string& address, uint32_t priority = 0);

    // Cancels the downloads this package started.
    void CancelDownloads();

    // Previous versions whose bundles stay in the cache by default: the bases for the next update's deltas.
    static constexpr int DefaultKeptPreviousVersions = 1;
    struct CacheCleanup {
        int removedFiles = 0;
        uint64_t removedBytes = 0;
    };
    // Host play: removes from the package's cache every manifest and bundle that no kept manifest names.
    // Kept are the manifest in use, the `keptPreviousVersions` newest other stored manifests, every bundle
    // this package has open, and every file a downloader of this package may still fetch. The package
    // holds the cache lock, so no other process writes the folder meanwhile. Runs on the main thread: it
    // lists one folder and deletes what goes, before any download can start beside it.
    CacheCleanup ClearUnusedCacheFiles(int keptPreviousVersions = DefaultKeptPreviousVersions);

private:
    // The lifecycle's units, each in its own source file: initialisation from the built-in files, the
    // cache and the catalog; bringing the manifest to a version; reading assets; keeping the cache.
    struct Loading;
    struct ManifestUpdate;
    struct Reading;
    struct Cleanup;

    struct BuildinState {
        std::shared_ptr<const PackageManifest> manifest;
        std::optional<std::unordered_set<std::string>> catalog; // absent: every bundle is shipped
        std::unordered_map<std::string, const BundleInfo*> byName;
    };
    bool Ready() const { return mode_ != PlayMode::None && initialized_; }
    std::string NotReadyError() const;
    bool IsBuildin(const BundleInfo& bundle) const;
    const DeltaInfo* UsableDelta(const BundleInfo& bundle) const;
    DownloaderPtr MakeDownloader(const std::vector<std::string>* tags, int maxNumber, int retries,
                                 int timeout);

    std::string packageName_;
    std::filesystem::path defaultBuildinRoot_, defaultCacheRoot_;
    std::vector<Ed25519PublicKey> publicKeys_;
    PlayMode mode_ = PlayMode::None;
    bool initializing_ = false;
    bool initialized_ = false;
    std::optional<FileSystemParameters> editor_, buildin_, cache_;
    std::filesystem::path editorRoot_, buildinRoot_, cacheRoot_;
    std::shared_ptr<const BuildinState> buildinState_;
    std::shared_ptr<CacheIndex> cacheIndex_;
    // Held from initialisation on, in host mode: no other process writes the cache meanwhile.
    std::shared_ptr<CacheLock> cacheLock_;
    std::shared_ptr<const PackageManifest> active_;
    std::map<std::string, std::weak_ptr<AssetBundle>> openBundles_;
    std::vector<std::weak_ptr<Downloader>> downloaders_;
};

} // namespace PackSys
