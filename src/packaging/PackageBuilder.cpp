/*
 * Turns a folder of assets into a versioned package and publishes it to a CDN folder, the app's
 * streaming assets, an editor folder, or several of them. BuildPackage sorts assets into bundles,
 * writes each bundle once to staging, builds the manifest from the resulting hashes, adds release
 * data and deltas, and only then serializes, signs and publishes. That order matters, since each
 * step uses what the one before it produced. RepublishPackage gives already published content a
 * new version without writing bundles, and SignManifestFile signs a manifest that is already on
 * disk.
 */
#include "packaging/PackageBuilder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

#include "packaging/BuildinFileManifest.h"
#include "packaging/BundleWriter.h"
#include "packaging/CompressService.h"
#include "packaging/ManifestSigner.h"
#include "packaging/StreamingAssetsDefine.h"
#include "packaging/UnCompressService.h"
#include "packaging/internal/OutputFolder.h"
#include "packaging/internal/PublishedManifests.h"
#include "platform/base/Errors.h"
#include "platform/base/UnixTime.h"
#include "platform/base/Utf16.h"
#include "platform/zip/Gzip.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/BundleDelta.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PathRules.h"

namespace {

namespace fs = std::filesystem;

// The tag of the bundles the launcher fetches before the game entry.
constexpr const char* EntryTag = "buildin";

// Only a view: the text must outlive every use of the span.
std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Asset {
    std::string address;
    fs::path file;
};

// Addresses are paths relative to the folder with forward slashes, such as "ui/logo.png".
// Directory iteration has no fixed order, so the list is sorted by address; the entries of a
// bundle, and with them its hash and name, then do not depend on the file system's order.
std::vector<Asset> ListAssets(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw Base::ArgumentException("no asset folder at " + folder.string());
    std::vector<Asset> assets;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::string address = item.path().lexically_relative(folder).generic_string();
        // Addresses are UTF-8 in the manifest; a name in another encoding would not read back.
        if (!Base::IsValidUtf8(address))
            throw Base::ArgumentException("asset file name is not UTF-8: " + item.path().string());
        if (!PackSys::IsSafeAssetAddress(address))
            throw Base::ArgumentException("unsafe asset path: " + address);
        assets.push_back({address, item.path()});
    }
    if (assets.empty()) throw Base::ArgumentException("the asset folder " + folder.string() + " holds no assets");
    std::sort(assets.begin(), assets.end(),
              [](const Asset& a, const Asset& b) { return a.address < b.address; });
    return assets;
}

// `rule` points into the PackageDescription, which must outlive this. `staged` and `info` stay
// empty until WriteBundles fills them.
struct BuiltBundle {
    const BundleRule* rule;
    std::vector<BundleEntrySource> entries;
    fs::path staged;
    PackSys::BundleInfo info;
};

// A delta waiting in the CDN's staging folder, with the manifest entry that describes it.
struct BuiltDelta {
    PackSys::DeltaInfo info;
    fs::path staged;
};

std::string TrimmedText(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The version to make deltas from: the one asked for, else the CDN's live one; none for a first build.
std::string PreviousVersion(const BuildOptions& options, const std::string& name, const std::string& version) {
    if (!options.previousVersion.empty()) {
        if (options.cdnOutput.empty()) throw Base::ArgumentException("--previous needs a --cdn output");
        // The version becomes part of a manifest path, so it has to pass the name check before it
        // is used.
        if (!PackSys::IsSafeName(options.previousVersion))
            throw Base::ArgumentException("not a valid previous version: \"" + options.previousVersion + "\"");
        return options.previousVersion;
    }
    if (options.cdnOutput.empty()) return {};
    auto live = PackSys::ReadWholeFile(options.cdnOutput / PackSys::AssetPackage::VersionFileName(name), 1024);
    if (!live) return {};
    std::string text = TrimmedText(*live);
    // Text that is no valid name counts as no previous version, and so does the version being
    // built, which cannot be its own base. In both cases the build goes on without deltas, while a
    // bad version asked for by option raises.
    return PackSys::IsSafeName(text) && text != version ? text : std::string();
}

// The bundle of `previous` made by the same rule: `<rule>_<hash>.bundle`.
const PackSys::BundleInfo* PreviousBundle(const PackSys::PackageManifest& previous, const std::string& rule) {
    // Cuts at the last underscore, because a rule name may hold underscores itself:
    // "ui_main_0123.bundle" belongs to the rule "ui_main". The result points into `previous` and
    // is valid only as long as that manifest lives; null means the rule made no bundle then.
    for (const auto& bundle : previous.Bundles()) {
        const auto cut = bundle.fileName.rfind('_');
        if (cut != std::string::npos && bundle.fileName.substr(0, cut) == rule) return &bundle;
    }
    return nullptr;
}

// Deltas for the bundles that changed since `previousVersion`; one is kept only when it is smaller than
// the bundle it makes.
std::vector<BuiltDelta> MakeDeltas(OutputFolder& cdn, const std::string& name, const std::string& previousVersion,
                                   const std::vector<BuiltBundle>& bundles) {
    const auto manifestPath = cdn.Root() / PackSys::AssetPackage::ManifestFileName(name, previousVersion);
    const auto stored = PackSys::ReadWholeFile(manifestPath);
    if (!stored) throw Base::ArgumentException("no manifest of the previous version at " + manifestPath.string());
    const auto previous =
        PackSys::PackageManifest::Parse(Gzip::Decompress(*stored, UnCompressService::MaxRestoredSize));
    std::vector<BuiltDelta> deltas;
    for (uint32_t index = 0; index < bundles.size(); ++index) {
        const auto& bundle = bundles[index];
        const auto* old = PreviousBundle(previous, bundle.rule->name);
        // A rule new in this version has no base to start from, and an unchanged bundle needs no
        // delta.
        if (!old || old->fileHash == bundle.info.fileHash) continue;
        // The old bundle must still lie on the CDN: if it has been pruned, the build stops here
        // instead of going on without the delta.
        const auto base = PackSys::ReadWholeFile(cdn.Root() / old->fileName);
        const auto target = PackSys::ReadWholeFile(bundle.staged);
        if (!base || !target) throw Base::IOException("cannot read " + old->fileName + " or its new version");
        const auto delta = PackSys::MakeBundleDelta(*base, *target);
        if (delta.size() >= bundle.info.fileSize) continue;
        BuiltDelta built;
        // The position in `bundles` serves as the manifest's bundle index. This holds because
        // WriteBundles adds the bundles to the manifest in the same order; sorting or filtering
        // the list between the two would tie deltas to the wrong bundles.
        built.info.bundle = index;
        built.info.baseHash = old->fileHash;
        built.info.baseSize = old->fileSize;
        // Both ends are in the name, each as the first 16 hex digits (8 bytes) of its hash, so
        // deltas to the same bundle from different bases get different files.
        built.info.fileName = bundle.rule->name + "_" + PackSys::ToHex(bundle.info.fileHash).substr(0, 16) +
                              "_from_" + PackSys::ToHex(old->fileHash).substr(0, 16) + ".delta";
        built.info.fileSize = delta.size();
        built.info.fileHash = PackSys::Sha256::Of(delta);
        built.staged = cdn.StagingFile();
        const std::string error = PackSys::WriteFileAtomically(built.staged, delta);
        if (!error.empty()) throw Base::IOException(error);
        deltas.push_back(std::move(built));
    }
    return deltas;
}

// The signature is made from the very bytes written. Ed25519 gives the same signature for the same
// key and bytes, so this one equals the one WritePackages checks beforehand.
void WriteManifest(OutputFolder& out, const std::string& name, const std::vector<uint8_t>& bytes,
                   const std::optional<ManifestSigner>& signer) {
    out.Bytes(name, bytes);
    if (signer) out.Bytes(name + PackSys::SignatureSuffix, signer->SignatureFile(bytes));
}

void SetRelease(PackSys::PackageManifest& manifest, uint64_t sequence, std::optional<int64_t> signedAt,
                std::optional<int> validForDays) {
    if (validForDays && *validForDays < 1)
        throw Base::ArgumentException("--valid-for takes a number of days, at least 1");
    const int64_t at = signedAt.value_or(Base::UnixSeconds());
    std::optional<int64_t> expiresAt;
    // Widened to 64 bits before multiplying, since 30000 days are 2592000000 seconds, more than a
    // 32-bit int holds. Signed at 1000000 and valid for 2 days gives 1172800. Without a number of
    // days the manifest has no expiry.
    if (validForDays) expiresAt = at + int64_t{*validForDays} * 86400;
    manifest.SetRelease(sequence, at, expiresAt);
}

// The stored form, refused when the app would not restore it.
std::vector<uint8_t> Compressed(const std::vector<uint8_t>& serialized) {
    std::vector<uint8_t> compressed = CompressService().ProcessManifest(serialized);
    // The limit depends on the stored size, so it can be checked only after compressing.
    // CompressService returns the input unchanged when it fails, and the check then runs against
    // that size.
    if (serialized.size() > UnCompressService::RestoredLimit(compressed.size()))
        throw Base::ArgumentException("the manifest restores to " + std::to_string(serialized.size()) +
                                      " bytes, more than the app restores from " +
                                      std::to_string(compressed.size()) + " stored bytes");
    return compressed;
}

std::string CheckedVersion(const PackageDescription& description, const BuildOptions& options) {
    // A version given in the options wins over the one in the description.
    const std::string version =
        options.packageVersion.empty() ? description.packageVersion : options.packageVersion;
    if (!PackSys::IsSafeName(version))
        throw Base::ArgumentException("the package needs a valid version, not \"" + version + "\"");
    // BuildPackage relies on this when it picks its first output: at least one of the three is
    // open from here on.
    if (options.cdnOutput.empty() && options.streamingAssetsOutput.empty() && options.editorOutput.empty())
        throw Base::ArgumentException("choose at least one output: --cdn, --streaming-assets or --editor");
    return version;
}

void CheckCodeImages(const PackageDescription& description, const std::vector<Asset>& assets) {
    for (const auto& code : description.codeImages) {
        // Compared as an exact address. A misspelt entry would match no asset, and the image it
        // meant would be stored unscrambled.
        if (std::none_of(assets.begin(), assets.end(), [&](const Asset& a) { return a.address == code; }))
            throw Base::ArgumentException("code image not found among the assets: " + code);
    }
}

// Each asset goes to the first rule that takes it; rules that take none make no bundle.
std::vector<BuiltBundle> SortIntoBundles(const PackageDescription& description, const std::vector<Asset>& assets) {
    std::vector<BuiltBundle> bundles;
    // One bundle per rule, in the description's order, which makes that order the priority. The
    // loop variable is a reference, so the stored pointer leads to the description's own rule and
    // not to a copy.
    for (const auto& rule : description.bundles)
        bundles.push_back({&rule, {}, {}, {}});
    std::vector<std::string> unmatched;
    for (const auto& asset : assets) {
        // When two rules match an address, the earlier one gets it, so a narrow rule has to stand
        // before a broad one.
        auto bundle = std::find_if(bundles.begin(), bundles.end(),
                                   [&](const BuiltBundle& b) { return b.rule->Matches(asset.address); });
        if (bundle == bundles.end()) {
            unmatched.push_back(asset.address);
            continue;
        }
        bool scramble = std::find(description.codeImages.begin(), description.codeImages.end(),
                                  asset.address) != description.codeImages.end();
        bundle->entries.push_back({asset.address, asset.file, scramble});
    }
    // Raised after the whole list has been sorted, so that the message can give the total: three
    // assets without a bundle name the first "(and 2 more)".
    if (!unmatched.empty())
        throw Base::ArgumentException(
            "no bundle takes the asset " + unmatched.front() +
            (unmatched.size() > 1 ? " (and " + std::to_string(unmatched.size() - 1) + " more)" : ""));
    // Dropped before the manifest is built, so no bundle index has been given out yet that this
    // could shift.
    std::erase_if(bundles, [](const BuiltBundle& b) { return b.entries.empty(); });
    return bundles;
}

// The folders this build writes to; one that was not asked for stays empty.
struct Outputs {
    std::optional<OutputFolder> cdn, builtin, editor;
};

void OpenOutputs(Outputs& outputs, const BuildOptions& options, const std::string& name,
                 std::vector<fs::path>& written) {
    // The CDN is opened as immutable because clients may still use what earlier versions published
    // there; the other two hold just the current build and may be overwritten. All three are
    // handed the same `written` list, which is the one in the build's result. The streaming assets
    // get a subfolder per package, while the editor folder is used as given.
    if (!options.cdnOutput.empty()) outputs.cdn.emplace(options.cdnOutput, OutputFolder::Kind::Immutable, written);
    if (!options.streamingAssetsOutput.empty())
        outputs.builtin.emplace(options.streamingAssetsOutput / StreamingAssetsDefine::RootFolderName / name,
                                OutputFolder::Kind::Replaceable, written);
    if (!options.editorOutput.empty())
        outputs.editor.emplace(options.editorOutput, OutputFolder::Kind::Replaceable, written);
}

// Bundles are written once, into the staging folder of `first`, and named by their hash in the manifest.
PackSys::PackageManifest WriteBundles(OutputFolder& first, std::vector<BuiltBundle>& bundles,
                                      const PackageDescription& description, const std::string& version) {
    PackSys::PackageManifest manifest(description.packageName, version);
    for (auto& bundle : bundles) {
        // Written under a staging name first, because the final name contains the hash of the
        // finished file.
        bundle.staged = first.StagingFile();
        auto written =
            WriteBundle(bundle.staged, bundle.entries, description.bundleOffset, description.scrambleByte);
        // The rule name, "_" and the first 16 hex digits of the hash. Unchanged content keeps its
        // name from build to build, and changed content gets a new one beside the old file.
        // PreviousBundle takes this form apart again, so the two must change together.
        bundle.info.fileName =
            bundle.rule->name + "_" + PackSys::ToHex(written.fileHash).substr(0, 16) + ".bundle";
        bundle.info.fileSize = written.fileSize;
        bundle.info.fileHash = written.fileHash;
        bundle.info.fileCRC = written.fileCRC;
        bundle.info.tags = bundle.rule->tags;
        uint32_t index = manifest.AddBundle(bundle.info);
        for (const auto& entry : bundle.entries)
            manifest.AddAsset(entry.address, index);
    }
    return manifest;
}

// A version published again keeps its release: with the same content nothing changes, with other
// content the manifest differs and is refused when written.
void KeepOrSetRelease(PackSys::PackageManifest& manifest, const std::optional<PackSys::PackageManifest>& published,
                      bool toCdn, const BuildOptions& options) {
    // For a version already published, the signing time and validity in the options are ignored.
    // Otherwise the sequence is one above the highest on the CDN, so 7 is followed by 8; a build
    // without a CDN output gets 0.
    if (published)
        manifest.SetRelease(published->Sequence(), published->SignedAt(), published->ExpiresAt());
    else
        SetRelease(manifest, toCdn ? HighestPublishedSequence(options.cdnOutput, manifest.PackageName()) + 1 : 0,
                   options.signedAt, options.validForDays);
}

// A version published again keeps its deltas too, which are on the CDN already; a new one gets deltas from
// the previous version. Returns the deltas made anew, to be published.
std::vector<BuiltDelta> AddDeltas(PackSys::PackageManifest& manifest,
                                  const std::optional<PackSys::PackageManifest>& published, Outputs& outputs,
                                  const BuildOptions& options, const std::vector<BuiltBundle>& bundles) {
    const std::string& name = manifest.PackageName();
    std::vector<BuiltDelta> deltas;
    if (published) {
        // Deltas refer to bundles by index, so one whose index lies past the end of the new bundle
        // list is left out.
        for (const auto& delta : published->Deltas())
            if (delta.bundle < manifest.Bundles().size()) manifest.AddDelta(delta);
    } else if (const std::string previous = PreviousVersion(options, name, manifest.PackageVersion());
               !previous.empty()) {
        // The CDN output is used without a test because PreviousVersion returns a version only
        // when a CDN output was asked for, and OpenOutputs has opened it by then.
        deltas = MakeDeltas(*outputs.cdn, name, previous, bundles);
    }
    for (const auto& delta : deltas)
        manifest.AddDelta(delta.info);
    return deltas;
}

// The rule's own flag always counts; the entry tag counts only when the options ask for the entry
// bundles to be built in.
bool ShipsWithApp(const BundleRule& rule, const BuildOptions& options) {
    return rule.buildin || (options.buildinEntry && std::ranges::find(rule.tags, EntryTag) != rule.tags.end());
}

// The CDN gets every bundle and delta, the app's own folder only what ships with it, and its catalog.
void WritePackages(Outputs& outputs, const std::vector<BuiltBundle>& bundles, const std::vector<BuiltDelta>& deltas,
                   const std::vector<uint8_t>& serialized, const std::optional<ManifestSigner>& signer,
                   const BuildOptions& options, const std::string& name, const std::string& version) {
    const std::string versionFile = PackSys::AssetPackage::VersionFileName(name);
    const std::string manifestFile = PackSys::AssetPackage::ManifestFileName(name, version);
    // Compressed once for both outputs, so the CDN and the app carry byte-identical manifests and
    // one signature fits both.
    const std::vector<uint8_t> compressed = Compressed(serialized);
    // Bundles, then the manifest, then the version file: a client that reads the version file finds
    // everything it names.
    std::vector<uint8_t> signature;
    if (signer) signature = signer->SignatureFile(compressed);
    auto writePackage = [&](OutputFolder& out, bool onlyBuildin) {
        // Manifest and signature are checked before the first bundle moves, so a version that
        // clashes with what is published stops before this folder gets any of its files.
        out.ExpectPublishable(manifestFile, compressed);
        if (signer) out.ExpectPublishable(manifestFile + PackSys::SignatureSuffix, signature);
        for (const auto& bundle : bundles)
            if (!onlyBuildin || ShipsWithApp(*bundle.rule, options))
                out.Bundle(bundle.info.fileName, bundle.staged, bundle.info.fileSize, bundle.info.fileHash);
        // Deltas go to the CDN only. The app's folder still gets the full manifest, which names
        // bundles and deltas that are not beside it; the catalog tells which bundles are.
        if (!onlyBuildin)
            for (const auto& delta : deltas)
                out.Bundle(delta.info.fileName, delta.staged, delta.info.fileSize, delta.info.fileHash);
        WriteManifest(out, manifestFile, compressed, signer);
        // The version file keeps its name from version to version, so it must be replaced even in
        // an immutable folder. Writing it is the step that makes the new version live.
        out.Replace(versionFile, AsBytes(version));
    };
    if (outputs.cdn) writePackage(*outputs.cdn, false);
    if (outputs.builtin) {
        BuildinFileManifest catalog;
        for (const auto& bundle : bundles)
            if (ShipsWithApp(*bundle.rule, options)) catalog.BuildinFiles.push_back(bundle.info.fileName);
        // The catalog is in place before the version file, which writePackage writes last.
        outputs.builtin->Bytes(PackSys::AssetPackage::CatalogFileName, AsBytes(nlohmann::json(catalog).dump(2)));
        writePackage(*outputs.builtin, true);
    }
}

// The editor folder holds the assets as loose files, code images scrambled as in a bundle, and the
// manifest as it is before compression.
void WriteEditorFolder(OutputFolder& editor, const std::vector<BuiltBundle>& bundles, uint8_t scrambleByte,
                       const std::vector<uint8_t>& serialized, const std::optional<ManifestSigner>& signer,
                       const std::string& name, const std::string& version) {
    for (const auto& bundle : bundles) {
        for (const auto& entry : bundle.entries) {
            // Plain assets are copied straight from their source; only code images are read into
            // memory to be changed.
            if (!entry.scramble) {
                editor.File(entry.address, entry.file);
                continue;
            }
            auto bytes = PackSys::ReadWholeFile(entry.file);
            if (!bytes) throw Base::IOException("cannot read " + entry.file.string());
            // Exclusive-or undoes itself when applied again with the same byte: with 0x5A, 0x41
            // becomes 0x1B, and 0x1B becomes 0x41.
            for (auto& b : *bytes)
                b ^= scrambleByte;
            editor.Bytes(entry.address, *bytes);
        }
    }
    // Signed over the uncompressed bytes, so this signature differs from the one on the CDN and
    // cannot be swapped with it.
    WriteManifest(editor, PackSys::AssetPackage::ManifestFileName(name, version), serialized, signer);
    editor.Replace(PackSys::AssetPackage::VersionFileName(name), AsBytes(version));
}

} // namespace

BuildResult BuildPackage(const PackageDescription& description, const BuildOptions& options) {
    const std::string version = CheckedVersion(description, options);
    const std::string& name = description.packageName;
    std::optional<ManifestSigner> signer;
    // The key is loaded before any output is opened, so a bad one ends the build with nothing
    // written.
    if (options.signingKeyPem) signer.emplace(*options.signingKeyPem);

    const auto assets = ListAssets(options.assetFolder);
    CheckCodeImages(description, assets);
    std::vector<BuiltBundle> bundles = SortIntoBundles(description, assets);

    BuildResult result;
    Outputs outputs;
    OpenOutputs(outputs, options, name, result.written);
    // Bundles are staged in one folder and published from there to the others. The last choice
    // needs no test, because CheckedVersion refused a build without outputs.
    OutputFolder& first = outputs.cdn ? *outputs.cdn : outputs.builtin ? *outputs.builtin : *outputs.editor;
    PackSys::PackageManifest manifest = WriteBundles(first, bundles, description, version);
    std::optional<PackSys::PackageManifest> published;
    // Looked up before release and deltas are set, since both are taken over from a manifest
    // already published under this version.
    if (outputs.cdn) published = ReadPublishedManifest(options.cdnOutput, name, version);
    KeepOrSetRelease(manifest, published, outputs.cdn.has_value(), options);
    const std::vector<BuiltDelta> deltas = AddDeltas(manifest, published, outputs, options, bundles);
    // Release data and deltas must be complete by now: what is added to the manifest later reaches
    // neither the files nor the signature.
    const std::vector<uint8_t> serialized = manifest.Serialize();

    if (outputs.cdn || outputs.builtin)
        WritePackages(outputs, bundles, deltas, serialized, signer, options, name, version);
    if (outputs.editor)
        WriteEditorFolder(*outputs.editor, bundles, description.scrambleByte, serialized, signer, name, version);
    result.manifest = std::move(manifest);
    return result;
}

BuildResult RepublishPackage(const RepublishOptions& options) {
    const std::string& name = options.packageName;
    if (!PackSys::IsSafeName(name) || !PackSys::IsSafeName(options.packageVersion))
        throw Base::ArgumentException("republishing needs a valid package name and new version");
    std::optional<ManifestSigner> signer;
    if (options.signingKeyPem) signer.emplace(*options.signingKeyPem);
    // An unsafe source version is never used in a path; it ends in the same error as one that was
    // not found.
    auto old = PackSys::IsSafeName(options.fromVersion)
                   ? ReadPublishedManifest(options.cdn, name, options.fromVersion)
                   : std::nullopt;
    if (!old)
        throw Base::ArgumentException("no published manifest of " + name + " " + options.fromVersion + " in " +
                                      options.cdn.string());
    const std::string manifestFile = PackSys::AssetPackage::ManifestFileName(name, options.packageVersion);
    if (fs::exists(options.cdn / manifestFile))
        throw Base::ArgumentException(name + " " + options.packageVersion +
                                      " is published already: give the republished content a new version");
    PackSys::PackageManifest manifest(name, options.packageVersion);
    for (const auto& bundle : old->Bundles()) {
        // Each old bundle is hashed again from disk, so content that has gone or changed stops the
        // republish before anything is written.
        if (PackSys::Sha256::OfFile(options.cdn / bundle.fileName) != bundle.fileHash)
            throw Base::ArgumentException("the bundle " + bundle.fileName + " of " + name + " " +
                                          options.fromVersion + " is no longer published (pruned?)");
        manifest.AddBundle(bundle);
    }
    // Bundles were added in their old order, so the old bundle indexes of the assets still hold.
    // Deltas are not taken over.
    for (size_t i = 0; i < old->AssetCount(); ++i)
        manifest.AddAsset(old->AssetAddress(i), old->AssetBundle(i));
    // Old content gets a new, highest sequence: if 9 is the highest on the CDN, content first
    // published as 5 goes out again as 10.
    SetRelease(manifest, HighestPublishedSequence(options.cdn, name) + 1, options.signedAt,
               options.validForDays);

    BuildResult result;
    OutputFolder cdn(options.cdn, OutputFolder::Kind::Immutable, result.written);
    // The bundles are on the CDN already, so only the manifest is written, and the version file
    // after it so that it never names a missing manifest.
    WriteManifest(cdn, manifestFile, Compressed(manifest.Serialize()), signer);
    cdn.Replace(PackSys::AssetPackage::VersionFileName(name), AsBytes(options.packageVersion));
    result.manifest = std::move(manifest);
    return result;
}

// Signs the file as it lies on disk, without decompressing it, and puts the signature beside it
// under the same name plus the signature suffix. The manifest itself is not touched, so a package
// built without a key can be signed later.
fs::path SignManifestFile(const fs::path& manifestFile, const std::string& signingKeyPem) {
    ManifestSigner signer(signingKeyPem);
    auto bytes = PackSys::ReadWholeFile(manifestFile);
    if (!bytes) throw Base::IOException("cannot read " + manifestFile.string());
    fs::path signatureFile = manifestFile.string() + PackSys::SignatureSuffix;
    auto signature = signer.SignatureFile(*bytes);
    std::string error = PackSys::WriteFileAtomically(signatureFile, signature);
    if (!error.empty()) throw Base::IOException(error);
    return signatureFile;
}
