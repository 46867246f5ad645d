#pragma once
// Reading the small files a package keeps (version files, manifests with their signatures, the built-in
// catalog) and storing them. Safe on any thread; the package calls them on the background reader.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PackageManifest.h"
#include "platform/packages/Result.h"
#include "platform/packages/Services.h"

namespace PackSys {

class CacheIndex;
class ReleaseGuard;

constexpr size_t MaxVersionFileSize = 1024;
// A stored manifest is never larger than what it restores to, which the restoring service caps.
constexpr size_t MaxManifestFileSize = size_t{64} << 20;

using ManifestResult = Result<std::shared_ptr<const PackageManifest>>;
using ManifestKeys = std::vector<Ed25519PublicKey>;

// What a manifest must be: signed by one of `keys` (when there are any) and for this package and version.
struct ManifestExpectation {
    std::shared_ptr<IManifestRestoreServices> restore;
    ManifestKeys keys;
    std::string packageName;
    std::string version;
};

// Checks the signature of the stored bytes first, so nothing unsigned is even decompressed.
ManifestResult ReadManifest(const std::vector<uint8_t>& file,
                            const std::optional<std::vector<uint8_t>>& signature,
                            const ManifestExpectation& expected);
ManifestResult ReadManifestFile(const std::filesystem::path& path, const ManifestExpectation& expected);
// A manifest the server named passes the release guard before it is stored or made current.
ManifestResult Guarded(const ReleaseGuard& guard, ManifestResult result);

Result<std::string> ReadVersionFile(const std::filesystem::path& path);
// The names of the bundles shipped with the app.
Result<std::unordered_set<std::string>> ReadCatalog(const std::filesystem::path& path);
Result<void> StoreFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Result<void> StoreText(const std::filesystem::path& path, const std::string& text);

// Before a manifest's cached bundles are used in this run, each is hashed once: damage that happened
// after it was stored (a flipped bit, a leading byte no bundle check covers) makes it missing, so the next
// downloader fetches it again before any load can fail on it. Hashes whole files: never on the main thread.
void VerifyCachedBundles(CacheIndex& cache, const PackageManifest& manifest);

} // namespace PackSys
