/*
 * Turns the bytes of a package's small files into checked values, with each refusal worded for the
 * caller as a Failure. ReadManifestFile loads a manifest and, when keys are set, the signature
 * beside it, and hands both to ReadManifest. Guarded then takes that result and puts it before the
 * release guard. No state is kept here; what lasts is on disk, in the guard's record or in the
 * cache index.
 */
#include "platform/packages/internal/PackageFiles.h"

#include "platform/base/UnixTime.h"
#include "platform/engine/log/Debug.h"
#include "platform/json/Json.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/internal/CacheIndex.h"
#include "platform/packages/internal/ReleaseGuard.h"
#include "platform/packages/internal/VersionFile.h"

namespace PackSys {

ManifestResult ReadManifest(const std::vector<uint8_t>& file,
                            const std::optional<std::vector<uint8_t>>& signature,
                            const ManifestExpectation& expected) {
    // Without keys a signature is ignored, even when one is passed in.
    if (!expected.keys.empty()) {
        if (!signature) return Failure{"the manifest has no signature"};
        // An empty string means the signature was accepted.
        if (auto refused = CheckManifestSignature(file, *signature, expected.keys); !refused.empty())
            return Failure{refused};
    }
    try {
        auto manifest = std::make_shared<PackageManifest>(
            PackageManifest::Parse(expected.restore ? expected.restore->RestoreManifest(file) : file));
        // A good signature proves who signed, not what was asked for: a validly signed manifest of
        // another package or version is stopped here.
        if (manifest->PackageName() != expected.packageName || manifest->PackageVersion() != expected.version)
            return Failure{"the manifest is for " + manifest->PackageName() + " " +
                           manifest->PackageVersion() + ", not " + expected.packageName + " " +
                           expected.version};
        return ManifestResult(std::move(manifest));
    } catch (const std::exception& e) {
        return Failure{std::string("the manifest cannot be read: ") + e.what()};
    }
}

// An earlier failure passes through untouched, so a read can be nested directly in this call.
// Accepting may write the guard's record, and a failed write turns a good manifest into a Failure
// too.
ManifestResult Guarded(const ReleaseGuard& guard, ManifestResult result) {
    if (!result) return result;
    if (auto accepted = guard.Accept(**result, Base::UnixSeconds()); !accepted) return Failure{accepted.error()};
    return result;
}

ManifestResult ReadManifestFile(const std::filesystem::path& path, const ManifestExpectation& expected) {
    auto file = ReadWholeFile(path, MaxManifestFileSize);
    if (!file) return Failure{"no manifest at " + path.string()};
    std::optional<std::vector<uint8_t>> signature;
    // A signature that cannot be read stays nullopt, and ReadManifest refuses it because keys are
    // set.
    if (!expected.keys.empty())
        signature = ReadWholeFile(path.string() + SignatureSuffix, MaxSignatureFileSize);
    auto result = ReadManifest(*file, signature, expected);
    if (!result) return Failure{result.error() + " (" + path.string() + ")"};
    return result;
}

Result<std::string> ReadVersionFile(const std::filesystem::path& path) {
    auto bytes = ReadWholeFile(path, MaxVersionFileSize);
    if (!bytes) return Failure{"no version file at " + path.string()};
    std::string version = VersionFileText(*bytes);
    if (!IsSafeName(version))
        return Failure{"the version file " + path.string() + " does not hold a valid version"};
    return version;
}

Result<std::unordered_set<std::string>> ReadCatalog(const std::filesystem::path& path) {
    auto file = ReadWholeFile(path, uint64_t{64} << 20);
    if (!file) return Failure{"no catalog at " + path.string()};
    try {
        // The view borrows the bytes of `file`, which therefore has to stay alive while the
        // catalog is parsed and read.
        const Json::Document catalog =
            Json::Parse(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
        const Json::Node* files = catalog.Root().Find("BuildinFiles");
        // A missing or non-array entry is a failure, while an empty array is a valid catalog with
        // no names.
        if (!files || !files->IsArray()) return Failure{"the catalog " + path.string() + " lists no \"BuildinFiles\""};
        std::unordered_set<std::string> names;
        for (const Json::Node& name : files->Items())
            names.emplace(name.String());
        return names;
    } catch (const std::exception& e) {
        return Failure{e.what()};
    }
}

Result<void> StoreFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    if (std::string error = WriteFileAtomically(path, bytes); !error.empty()) return Failure{error};
    return {};
}

Result<void> StoreText(const std::filesystem::path& path, const std::string& text) {
    return StoreFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void VerifyCachedBundles(CacheIndex& cache, const PackageManifest& manifest) {
    for (const auto& bundle : manifest.Bundles())
        if (cache.IsPresent(bundle.fileHash, bundle.fileSize) &&
            !cache.VerifyOnce(bundle.fileHash, bundle.fileSize))
            Engine::Debug::LogWarning("PackSys " + manifest.PackageName() + ": cached " + bundle.fileName +
                                      " is damaged and will be downloaded again");
}

} // namespace PackSys
