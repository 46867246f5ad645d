#pragma once
// Build side, the work of kx-pack: turns a folder of assets and a package description into the outputs
// PackSys reads (see docs/formats.md):
//   CDN:      <cdn>/<Package>.version, <Package>_<version>.manifest (gzip), the bundles
//   built-in: <streaming assets>/<StreamingAssetsDefine::RootFolderName>/<Package>/ with the version
//             file, the manifest, BuildinCatalog.json and the bundles marked "buildin"
//   editor:   <editor>/ with the version file, the manifest (not compressed) and the assets as loose files
// With a signing key every manifest gets its ".sig" beside it. Every manifest carries its release: a
// sequence one above the package's highest in the CDN folder (0 without a CDN output), the signing time
// and, with a validity, an expiry.
// With a CDN output that already holds a version, every changed bundle also gets a delta from that
// version's bundle, listed in the new manifest.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "packaging/PackageDescription.h"
#include "platform/base/Export.h"
#include "platform/packages/PackageManifest.h"

struct KX_API BuildOptions {
    std::filesystem::path assetFolder;
    // An empty path skips that output.
    std::filesystem::path cdnOutput;
    std::filesystem::path streamingAssetsOutput;
    std::filesystem::path editorOutput;
    // Overrides the description's version.
    std::string packageVersion;
    std::optional<std::string> signingKeyPem;
    // The manifest expires this many days after signing.
    std::optional<int> validForDays;
    // Unix seconds; default: now.
    std::optional<int64_t> signedAt;
    // Ship every bundle the game entry needs with the app as well: those tagged "buildin", which the
    // launcher otherwise fetches before the entry. The offline road, which fetches nothing, needs this.
    bool buildinEntry = false;
    // The CDN version to write deltas from, for every bundle whose content changed. Empty: the version the
    // CDN output's version file names, when there is one.
    std::string previousVersion;
};

struct KX_API BuildResult {
    PackSys::PackageManifest manifest;
    std::vector<std::filesystem::path> written;
};

// Raises Base::ArgumentException / Base::FormatException / Base::IOException with what is wrong.
KX_API BuildResult BuildPackage(const PackageDescription& description, const BuildOptions& options);

struct KX_API RepublishOptions {
    std::filesystem::path cdn;
    std::string packageName;
    // The published version whose content is published again, and the new version text for it.
    std::string fromVersion;
    std::string packageVersion;
    std::optional<std::string> signingKeyPem;
    std::optional<int> validForDays;
    std::optional<int64_t> signedAt;
};

// Publishes the bundles and assets of an earlier version under a new version and the next sequence, and
// makes it live: how a studio goes back to old content, since clients refuse an older sequence.
KX_API BuildResult RepublishPackage(const RepublishOptions& options);

// Writes `manifestFile`.sig with `signingKeyPem`; returns the signature file's path.
KX_API std::filesystem::path SignManifestFile(const std::filesystem::path& manifestFile,
                                              const std::string& signingKeyPem);
