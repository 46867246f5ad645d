/*
 * Reads manifests back from a CDN folder, either one version's or those of a whole package to find
 * the highest sequence used. Both go through one reader that limits the stored and the inflated
 * size and raises on failure.
 */
#include "packaging/internal/PublishedManifests.h"

#include <algorithm>

#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PathRules.h"
#include "platform/zip/Gzip.h"

namespace fs = std::filesystem;

namespace {

PackSys::PackageManifest ReadStored(const fs::path& path) {
    const auto stored = PackSys::ReadWholeFile(path, UnCompressService::MaxRestoredSize);
    if (!stored) throw Base::IOException("cannot read " + path.string());
    // Calls Gzip directly instead of RestoreManifest, whose fallback would hand damaged bytes on
    // to the parser.
    return PackSys::PackageManifest::Parse(
        Gzip::Decompress(*stored, UnCompressService::RestoredLimit(stored->size())));
}

} // namespace

std::optional<PackSys::PackageManifest> ReadPublishedManifest(const fs::path& cdn, const std::string& package,
                                                              const std::string& version) {
    const fs::path path = cdn / PackSys::AssetPackage::ManifestFileName(package, version);
    std::error_code ec;
    // A file that exists but cannot be read raises in ReadStored, so it is not taken for an
    // unpublished version.
    if (!fs::exists(path, ec)) return std::nullopt;
    return ReadStored(path);
}

uint64_t HighestPublishedSequence(const fs::path& cdn, const std::string& package) {
    uint64_t highest = 0;
    std::error_code ec;
    if (!fs::is_directory(cdn, ec)) return 0;
    const std::string prefix = package + "_";
    const std::string suffix = ".manifest";
    for (const auto& item : fs::directory_iterator(cdn)) {
        const std::string file = item.path().filename().string();
        if (!item.is_regular_file() || !file.starts_with(prefix) || !file.ends_with(suffix)) continue;
        // For package "Base", "Base_1.0.0.manifest" gives "1.0.0". The length cannot underflow:
        // the prefix ends in "_", which the suffix does not contain, so the two cannot overlap.
        const std::string version = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (!PackSys::IsSafeName(version)) continue;
        try {
            highest = std::max(highest, ReadStored(item.path()).Sequence());
        } catch (const std::exception& e) {
            // Skipping a damaged manifest could yield a sequence that is too low, and clients
            // refuse an older one, so the scan stops.
            throw Base::FormatException("cannot assign a sequence: " + item.path().string() + ": " + e.what());
        }
    }
    return highest;
}
