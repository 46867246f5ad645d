/*
 * Prunes in two passes. The first goes through each package's version file, splits that package's
 * manifests into kept and doomed ones, and gathers the bundle and delta names of the kept ones in
 * one set shared by all packages. The second deletes the doomed manifests and then the files the
 * set does not hold. Deleting starts only after every kept manifest has been read and parsed, so
 * an unreadable one leaves the folder as it was.
 */
#include "packaging/CdnPruner.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PackageManifest.h"
#include "platform/zip/Gzip.h"

namespace {

namespace fs = std::filesystem;

struct Published {
    std::string version;
    fs::path manifest;
    fs::file_time_type time;
};

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The versions of `package` whose manifests lie in `cdn`, newest first.
std::vector<Published> Versions(const fs::path& cdn, const std::string& package) {
    const std::string prefix = package + "_";
    const std::string suffix = ".manifest";
    std::vector<Published> versions;
    for (const auto& item : fs::directory_iterator(cdn)) {
        const std::string file = item.path().filename().string();
        if (!item.is_regular_file() || !file.starts_with(prefix) || !file.ends_with(suffix)) continue;
        // For package "game", "game_1.2.manifest" gives "1.2". The prefix ends in "_", which the
        // suffix does not contain, so the two cannot overlap and the length cannot go below zero.
        const std::string version = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (PackSys::AssetPackage::ManifestFileName(package, version) != file) continue;
        versions.push_back({version, item.path(), item.last_write_time()});
    }
    // Age is the manifest file's last write time; the version text plays no part in the order.
    std::sort(versions.begin(), versions.end(),
              [](const Published& a, const Published& b) { return a.time > b.time; });
    return versions;
}

PackSys::PackageManifest ReadManifest(const fs::path& path) {
    const auto stored = PackSys::ReadWholeFile(path);
    if (!stored) throw Base::IOException("cannot read " + path.string());
    return PackSys::PackageManifest::Parse(Gzip::Decompress(*stored, UnCompressService::RestoredLimit(stored->size())));
}

} // namespace

PruneResult PruneCdn(const fs::path& cdn, int keep) {
    if (keep < 1) throw Base::ArgumentException("--keep must be at least 1: the live version always stays");
    if (!fs::is_directory(cdn)) throw Base::ArgumentException("no CDN output at " + cdn.string());

    std::vector<fs::path> doomedManifests;
    std::set<std::string> namedBundles;
    bool anyPackage = false;
    for (const auto& item : fs::directory_iterator(cdn)) {
        if (!item.is_regular_file() || item.path().extension() != ".version") continue;
        const std::string package = item.path().stem().string();
        if (PackSys::AssetPackage::VersionFileName(package) != item.path().filename().string()) continue;
        anyPackage = true;
        const auto text = PackSys::ReadWholeFile(item.path(), 1024);
        // An unreadable or blank version file leaves `live` empty, and all `keep` places then go
        // to the newest manifests.
        const std::string live = text ? Trimmed(std::string(text->begin(), text->end())) : std::string();
        int kept = 0;
        for (const auto& published : Versions(cdn, package)) {
            // The live version counts against `keep` and is never dropped for a newer one.
            const bool isLive = published.version == live;
            // With keep = 3 and the live version fourth newest, the two newest fill the places
            // left beside it, the third is doomed and the live one still stays. With keep = 1 only
            // the live one stays.
            if (isLive || kept < keep - (live.empty() ? 0 : 1)) {
                if (!isLive) ++kept;
                const auto manifest = ReadManifest(published.manifest);
                for (const auto& bundle : manifest.Bundles())
                    namedBundles.insert(bundle.fileName);
                for (const auto& delta : manifest.Deltas())
                    namedBundles.insert(delta.fileName);
            } else {
                doomedManifests.push_back(published.manifest);
            }
        }
    }
    // Without this check a wrong folder would give an empty name set, and every bundle in it would
    // be deleted.
    if (!anyPackage) throw Base::ArgumentException("no version file in " + cdn.string() + ": not a CDN output");

    PruneResult result;
    auto remove = [&](const fs::path& path) {
        // A file that is absent or cannot be deleted raises nothing and is left out of the result,
        // so an unsigned manifest's missing signature does no harm.
        std::error_code ec;
        if (fs::remove(path, ec)) result.removed.push_back(path);
    };
    // Manifests first, so that no remaining manifest ever names a removed bundle.
    for (const auto& manifest : doomedManifests) {
        remove(manifest.string() + PackSys::SignatureSuffix);
        remove(manifest);
    }
    // Collected first and deleted after the walk, because what a directory iterator visits is
    // unspecified once entries change under it.
    std::vector<fs::path> unnamed;
    for (auto it = fs::recursive_directory_iterator(cdn); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename().string().starts_with(".")) {
            it.disable_recursion_pending(); // a build's staging folder
            continue;
        }
        const auto extension = it->path().extension();
        if (!it->is_regular_file() || (extension != ".bundle" && extension != ".delta")) continue;
        // Manifests name bundles relative to the CDN folder with forward slashes, so the path is
        // brought to that form before the lookup.
        if (!namedBundles.contains(it->path().lexically_relative(cdn).generic_string())) unnamed.push_back(it->path());
    }
    for (const auto& bundle : unnamed)
        remove(bundle);
    return result;
}
