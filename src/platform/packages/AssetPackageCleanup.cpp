// Keeping the cache small: what no kept manifest, open bundle or running download names is removed.
#include <algorithm>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/internal/CacheIndex.h"
#include "platform/packages/internal/PackageFiles.h"
#include "platform/packages/internal/TransferWorker.h"

namespace PackSys {

namespace fs = std::filesystem;

struct AssetPackage::Cleanup {
    struct StoredManifest {
        fs::path path;
        std::string version;
        fs::file_time_type time;
    };
    // The removal so far and the hex names of the files that stay.
    struct Pass {
        CacheCleanup& cleanup;
        std::unordered_set<std::string> kept;

        void Keep(const PackageManifest& manifest);
        void Remove(const fs::path& path);
    };

    static void KeepInUse(const AssetPackage& package, Pass& pass);
    static std::vector<StoredManifest> StoredManifests(const AssetPackage& package);
    static void KeepPreviousVersions(const AssetPackage& package, int keptPreviousVersions, Pass& pass);
    static void RemoveUnnamedBundles(AssetPackage& package, Pass& pass);
};

void AssetPackage::Cleanup::Pass::Keep(const PackageManifest& manifest) {
    for (const auto& bundle : manifest.Bundles())
        kept.insert(ToHex(bundle.fileHash));
    for (const auto& delta : manifest.Deltas())
        kept.insert(ToHex(delta.fileHash));
}

void AssetPackage::Cleanup::Pass::Remove(const fs::path& path) {
    std::error_code sizeError, ec;
    const auto size = fs::file_size(path, sizeError);
    if (!fs::remove(path, ec)) return;
    ++cleanup.removedFiles;
    if (!sizeError) cleanup.removedBytes += size;
}

AssetPackage::CacheCleanup AssetPackage::ClearUnusedCacheFiles(int keptPreviousVersions) {
    KX_ASSERT_MAIN_THREAD();
    if (!Ready()) throw Base::InvalidOperationException(NotReadyError());
    CacheCleanup cleanup;
    if (mode_ != PlayMode::Host) return cleanup;
    Cleanup::Pass pass{cleanup, {}};
    Cleanup::KeepInUse(*this, pass);
    Cleanup::KeepPreviousVersions(*this, keptPreviousVersions, pass);
    Cleanup::RemoveUnnamedBundles(*this, pass);
    if (cleanup.removedFiles > 0)
        Engine::Debug::Log("PackSys " + packageName_ + ": removed " + std::to_string(cleanup.removedFiles) +
                           " unused cache files (" + std::to_string(cleanup.removedBytes) + " bytes)");
    return cleanup;
}

// The manifest in use, every open bundle and every file a running downloader may still fetch.
void AssetPackage::Cleanup::KeepInUse(const AssetPackage& package, Pass& pass) {
    if (package.active_) pass.Keep(*package.active_);
    for (const auto& [path, bundle] : package.openBundles_)
        if (!bundle.expired()) pass.kept.insert(fs::path(path).filename().string());
    for (const auto& weak : package.downloaders_) {
        auto downloader = weak.lock();
        if (!downloader || downloader->isDone()) continue;
        for (const auto& file : downloader->request_->files) {
            pass.kept.insert(ToHex(file.bundle.fileHash));
            if (file.delta) pass.kept.insert(ToHex(file.delta->fileHash));
        }
    }
}

// Stored manifests other than the one in use, newest first.
std::vector<AssetPackage::Cleanup::StoredManifest>
AssetPackage::Cleanup::StoredManifests(const AssetPackage& package) {
    const std::string prefix = package.packageName_ + "_", suffix = ".manifest";
    std::vector<StoredManifest> stored;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(package.cacheRoot_ / "ManifestFiles", ec)) {
        const std::string file = item.path().filename().string();
        if (!file.starts_with(prefix) || !file.ends_with(suffix)) continue;
        std::string version = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (package.active_ && version == package.active_->PackageVersion()) continue;
        stored.push_back({item.path(), std::move(version), item.last_write_time(ec)});
    }
    std::sort(stored.begin(), stored.end(),
              [](const StoredManifest& a, const StoredManifest& b) { return a.time > b.time; });
    return stored;
}

// The `keptPreviousVersions` newest stored manifests that still read are kept with their bundles; the
// others go.
void AssetPackage::Cleanup::KeepPreviousVersions(const AssetPackage& package, int keptPreviousVersions,
                                                 Pass& pass) {
    int keptVersions = 0;
    for (const auto& old : StoredManifests(package)) {
        if (keptVersions < keptPreviousVersions) {
            auto manifest =
                ReadManifestFile(old.path, {package.cache_->ManifestServices(), package.publicKeys_,
                                            package.packageName_, old.version});
            if (manifest) {
                pass.Keep(**manifest);
                ++keptVersions;
                continue;
            }
        }
        // The signature first: a manifest left without one is never used, one left alone still is.
        pass.Remove(old.path.string() + SignatureSuffix);
        pass.Remove(old.path);
    }
}

// Bundles, deltas in flight and staging files are all named by a SHA-256; the index is not.
void AssetPackage::Cleanup::RemoveUnnamedBundles(AssetPackage& package, Pass& pass) {
    std::vector<fs::path> unnamed;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(package.cacheIndex_->BundleFolder(), ec)) {
        const std::string file = item.path().filename().string();
        Sha256Digest hash{};
        if (file.size() < 64 || !ParseHex32(std::string_view(file).substr(0, 64), hash)) continue;
        if (!pass.kept.contains(file.substr(0, 64))) unnamed.push_back(item.path());
    }
    for (const auto& path : unnamed) {
        const std::string file = path.filename().string();
        if (file.size() != 64) {
            pass.Remove(path);
            continue;
        }
        Sha256Digest hash{};
        ParseHex32(file, hash);
        std::error_code sizeError;
        const auto size = fs::file_size(path, sizeError);
        // Through the index, so it is forgotten too. Wherever a kill cuts this, a listed file that is
        // gone counts as absent, and a file the index does not list is hashed before any use.
        package.cacheIndex_->Remove(hash);
        ++pass.cleanup.removedFiles;
        if (!sizeError) pass.cleanup.removedBytes += size;
    }
}

} // namespace PackSys
