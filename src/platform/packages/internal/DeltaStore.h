#pragma once
// Turns a downloaded delta into a cached bundle: the delta's own SHA-256 is checked first, then it is
// applied to the cached base into `<sha256>.patch`, and only a result whose SHA-256 matches the manifest
// is renamed to `<sha256>`. The base is only read, so a kill at any point leaves the old bundle and either
// no new one or the whole new one. The delta file is deleted whatever the outcome.
#include <filesystem>
#include <string>

#include "platform/packages/PackageManifest.h"
#include "platform/packages/internal/HttpTransfer.h"

namespace PackSys {

std::filesystem::path PatchStagingPath(const std::filesystem::path& folder, const Sha256Digest& hash);

TransferOutcome StorePatched(const std::filesystem::path& folder, const CacheFilePaths& deltaPaths,
                             const DeltaInfo& delta, const BundleInfo& bundle, const std::string& url);

} // namespace PackSys
