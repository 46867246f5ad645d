/*
 * Rebuilds a bundle from an older cached one and a downloaded delta. StorePatched works through
 * files in one folder: it hashes the delta, applies it to the base into the staging path, hashes
 * that output, and renames it into place last. Each failed step returns early with the kind of
 * error that fits.
 */
#include "platform/packages/internal/DeltaStore.h"

#include "platform/packages/BundleDelta.h"

namespace PackSys {

std::filesystem::path PatchStagingPath(const std::filesystem::path& folder, const Sha256Digest& hash) {
    return folder / (ToHex(hash) + ".patch");
}

TransferOutcome StorePatched(const std::filesystem::path& folder, const CacheFilePaths& deltaPaths,
                             const DeltaInfo& delta, const BundleInfo& bundle, const std::string& url) {
    // Cleanup errors land here and are ignored; the rename at the end overwrites the value, so
    // only its own result is judged.
    std::error_code ec;
    auto dropDelta = [&] {
        std::filesystem::remove(deltaPaths.partial, ec);
        std::filesystem::remove(deltaPaths.validator, ec);
    };
    const auto deltaHash = Sha256::OfFile(deltaPaths.partial);
    if (!deltaHash || *deltaHash != delta.fileHash) {
        dropDelta();
        return {false, DownloadErrorKind::HashMismatch, "the delta's SHA-256 does not match the manifest [" + url + "]"};
    }
    const auto base = folder / ToHex(delta.baseHash);
    const auto staging = PatchStagingPath(folder, bundle.fileHash);
    std::string error = ApplyBundleDelta(base, deltaPaths.partial, staging, bundle.fileSize);
    // Dropped before the error is looked at, so a failed patch loses its delta too.
    dropDelta();
    if (!error.empty()) {
        std::filesystem::remove(staging, ec);
        return {false, DownloadErrorKind::Disk, error};
    }
    const auto result = Sha256::OfFile(staging);
    if (!result || *result != bundle.fileHash) {
        std::filesystem::remove(staging, ec);
        return {false, DownloadErrorKind::HashMismatch, "the patched bundle's SHA-256 does not match the manifest"};
    }
    std::filesystem::rename(staging, folder / ToHex(bundle.fileHash), ec);
    if (ec) return {false, DownloadErrorKind::Disk, "cannot store " + bundle.fileName + ": " + ec.message()};
    return {true, DownloadErrorKind::Network, {}};
}

} // namespace PackSys
