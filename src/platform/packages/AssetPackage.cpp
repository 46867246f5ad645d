/*
 * Holds the package's default folders and manifest keys, and works out what a downloader has to
 * fetch. In host mode it goes through the bundles of the manifest in use, leaves out those that
 * are built in or cached, and picks a delta for the others where one helps. The downloaders it
 * hands out belong to their callers; the package keeps weak references, enough to cancel them.
 */
#include "platform/packages/AssetPackage.h"

#include <algorithm>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/packages/Settings.h"
#include "platform/packages/internal/CacheLock.h"
#include "platform/packages/internal/TransferWorker.h"

namespace PackSys {

namespace {

// One bundle to fetch; through a delta when the cache holds the delta's base.
DownloadFile MakeDownloadFile(const BundleInfo& bundle, const DeltaInfo* delta) {
    // A null delta leaves that field at its default, and the bundle is then fetched whole.
    DownloadFile file;
    file.bundle = bundle;
    if (delta) file.delta = *delta;
    return file;
}

} // namespace

// The folders are built from the member packageName_, as the parameter has been moved from by
// then. This relies on packageName_ being declared before them.
AssetPackage::AssetPackage(std::string packageName, const Settings& settings)
    : packageName_(std::move(packageName)),
      defaultBuildinRoot_(settings.streamingAssetsPath / settings.rootFolderName / packageName_),
      defaultCacheRoot_(settings.persistentDataPath / settings.rootFolderName / packageName_) {
    for (const auto& hex : settings.manifestPublicKeys)
        if (auto key = ParsePublicKey(hex)) publicKeys_.push_back(*key);
}

// Cancelling asserts the main thread, so the last reference to a package must be dropped there.
AssetPackage::~AssetPackage() {
    CancelDownloads();
}

std::string AssetPackage::GetPackageVersion() const {
    return active_ ? active_->PackageVersion() : std::string();
}

std::string AssetPackage::NotReadyError() const {
    return initializing_ ? "package " + packageName_ + " is still initialising"
                         : "package " + packageName_ + " is not initialised";
}

// A shipped file counts only if its hash and size match too: a bundle that changed under the same
// name must be downloaded. If there is a catalog, it must list the file as well.
bool AssetPackage::IsBuildin(const BundleInfo& bundle) const {
    if (!buildinState_) return false;
    auto it = buildinState_->byName.find(bundle.fileName);
    if (it == buildinState_->byName.end()) {
        // Without a built-in manifest, offline play trusts the manifest in use for what is shipped.
        if (mode_ != PlayMode::Offline || buildinState_->manifest) return false;
    } else if (it->second->fileHash != bundle.fileHash || it->second->fileSize != bundle.fileSize) {
        return false;
    }
    return !buildinState_->catalog || buildinState_->catalog->count(bundle.fileName) != 0;
}

DownloaderPtr AssetPackage::CreateDownloader(int downloadingMaxNumber, int failedTryAgain, int timeout) {
    return MakeDownloader(nullptr, downloadingMaxNumber, failedTryAgain, timeout);
}

DownloaderPtr AssetPackage::CreateDownloader(const std::vector<std::string>& tags, int downloadingMaxNumber,
                                             int failedTryAgain, int timeout) {
    return MakeDownloader(&tags, downloadingMaxNumber, failedTryAgain, timeout);
}

DownloaderPtr AssetPackage::MakeDownloader(const std::vector<std::string>* tags, int maxNumber, int retries,
                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    if (!Ready()) throw Base::InvalidOperationException(NotReadyError());
    DownloadRequest request;
    // Odd arguments are clamped, not refused: 0 parallel downloads become 1, and -1 retries become
    // 0.
    request.maxConcurrency = std::max(1, maxNumber);
    request.retryCount = std::max(0, retries);
    request.timeout = timeout;
    request.cache = cacheIndex_;
    // In the other modes, or with no manifest in use, the caller still gets a downloader, with no
    // files in it.
    if (mode_ == PlayMode::Host && active_) {
        request.roots = cache_->RemoteServices()->GetContentRoots();
        for (const auto& bundle : active_->Bundles()) {
            if (tags && !bundle.HasAnyTag(*tags)) continue;
            if (IsBuildin(bundle) || cacheIndex_->IsPresent(bundle.fileHash, bundle.fileSize)) continue;
            request.files.push_back(MakeDownloadFile(bundle, UsableDelta(bundle)));
        }
    }
    DownloaderPtr downloader(new Downloader(packageName_, std::move(request)));
    // Drops the entries of downloaders that are gone, so the list does not grow with each call.
    std::erase_if(downloaders_, [](const auto& weak) { return weak.expired(); });
    downloaders_.push_back(downloader);
    return downloader;
}

// A delta of the manifest in use that makes `bundle` from a bundle the cache holds exactly.
const DeltaInfo* AssetPackage::UsableDelta(const BundleInfo& bundle) const {
    // Takes the first delta that fits, in manifest order, not the smallest. For a bundle of 10 MB,
    // a delta of 12 MB is passed over even when its base is cached. The pointer returned leads
    // into the manifest in use, so copy the delta before that manifest can be replaced.
    for (const auto& delta : active_->Deltas()) {
        const auto& target = active_->Bundles()[delta.bundle];
        if (target.fileHash == bundle.fileHash && delta.fileSize < bundle.fileSize &&
            cacheIndex_->IsPresent(delta.baseHash, delta.baseSize))
            return &delta;
    }
    return nullptr;
}

void AssetPackage::CancelDownloads() {
    KX_ASSERT_MAIN_THREAD();
    for (auto& weak : downloaders_)
        if (auto downloader = weak.lock()) downloader->CancelDownload();
    downloaders_.clear();
}

} // namespace PackSys
