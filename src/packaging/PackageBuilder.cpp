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
#include "platform/base/Errors.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PathRules.h"

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class Output {
public:
    explicit Output(std::vector<fs::path>& written) : written_(written) {}

    void Bytes(const fs::path& path, std::span<const uint8_t> bytes) {
        std::string error = PackSys::WriteFileAtomically(path, bytes);
        if (!error.empty()) throw Base::IOException(error);
        written_.push_back(path);
    }
    void Copy(const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        written_.push_back(to);
    }

private:
    std::vector<fs::path>& written_;
};

struct Asset {
    std::string address;
    fs::path file;
};

std::vector<Asset> ListAssets(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw Base::ArgumentException("no asset folder at " + folder.string());
    std::vector<Asset> assets;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        std::string address = item.path().lexically_relative(folder).generic_string();
        if (!PackSys::IsSafeAssetAddress(address))
            throw Base::ArgumentException("unsafe asset path: " + address);
        assets.push_back({address, item.path()});
    }
    std::sort(assets.begin(), assets.end(),
              [](const Asset& a, const Asset& b) { return a.address < b.address; });
    return assets;
}

struct BuiltBundle {
    const BundleRule* rule;
    std::vector<BundleEntrySource> entries;
    fs::path staged;
    PackSys::BundleInfo info;
};

class StagingFolder {
public:
    StagingFolder() {
        std::string pattern = (fs::temp_directory_path() / "kx-pack-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw Base::IOException("cannot create a staging folder");
        path_ = pattern;
    }
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteManifest(Output& out, const fs::path& path, const std::vector<uint8_t>& bytes,
                   const std::optional<ManifestSigner>& signer) {
    out.Bytes(path, bytes);
    if (signer) {
        auto signature = signer->Sign(bytes);
        out.Bytes(path.string() + PackSys::SignatureSuffix, signature);
    }
}

} // namespace

BuildResult BuildPackage(const PackageDescription& description, const BuildOptions& options) {
    const std::string version =
        options.packageVersion.empty() ? description.packageVersion : options.packageVersion;
    if (!PackSys::IsSafeName(version))
        throw Base::ArgumentException("the package needs a valid version, not \"" + version + "\"");
    const std::string& name = description.packageName;
    std::optional<ManifestSigner> signer;
    if (options.signingKeyPem) signer.emplace(*options.signingKeyPem);

    auto assets = ListAssets(options.assetFolder);
    for (const auto& code : description.codeImages) {
        if (std::none_of(assets.begin(), assets.end(), [&](const Asset& a) { return a.address == code; }))
            throw Base::ArgumentException("code image not found among the assets: " + code);
    }
    std::vector<BuiltBundle> bundles;
    for (const auto& rule : description.bundles)
        bundles.push_back({&rule, {}, {}, {}});
    std::vector<std::string> unmatched;
    for (const auto& asset : assets) {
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
    if (!unmatched.empty())
        throw Base::ArgumentException(
            "no bundle takes the asset " + unmatched.front() +
            (unmatched.size() > 1 ? " (and " + std::to_string(unmatched.size() - 1) + " more)" : ""));
    std::erase_if(bundles, [](const BuiltBundle& b) { return b.entries.empty(); });

    StagingFolder staging;
    PackSys::PackageManifest manifest(name, version);
    for (auto& bundle : bundles) {
        bundle.staged = staging.path() / (bundle.rule->name + ".bundle");
        auto written =
            WriteBundle(bundle.staged, bundle.entries, description.bundleOffset, description.scrambleByte);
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
    const std::vector<uint8_t> serialized = manifest.Serialize();
    const std::string versionFile = PackSys::AssetPackage::VersionFileName(name);
    const std::string manifestFile = PackSys::AssetPackage::ManifestFileName(name, version);

    BuildResult result;
    Output out(result.written);
    if (!options.cdnOutput.empty() || !options.streamingAssetsOutput.empty()) {
        const std::vector<uint8_t> compressed = CompressService().ProcessManifest(serialized);
        auto writePackage = [&](const fs::path& folder, bool onlyBuildin) {
            for (const auto& bundle : bundles)
                if (!onlyBuildin || bundle.rule->buildin)
                    out.Copy(bundle.staged, folder / bundle.info.fileName);
            WriteManifest(out, folder / manifestFile, compressed, signer);
            out.Bytes(folder / versionFile, AsBytes(version));
        };
        if (!options.cdnOutput.empty()) writePackage(options.cdnOutput, false);
        if (!options.streamingAssetsOutput.empty()) {
            fs::path folder = options.streamingAssetsOutput / StreamingAssetsDefine::RootFolderName / name;
            BuildinFileManifest catalog;
            for (const auto& bundle : bundles)
                if (bundle.rule->buildin) catalog.BuildinFiles.push_back(bundle.info.fileName);
            out.Bytes(folder / PackSys::AssetPackage::CatalogFileName,
                      AsBytes(nlohmann::json(catalog).dump(2)));
            writePackage(folder, true);
        }
    }
    if (!options.editorOutput.empty()) {
        for (const auto& bundle : bundles) {
            for (const auto& entry : bundle.entries) {
                fs::path target = PackSys::JoinInside(options.editorOutput, entry.address);
                if (!entry.scramble) {
                    out.Copy(entry.file, target);
                    continue;
                }
                auto bytes = PackSys::ReadWholeFile(entry.file);
                if (!bytes) throw Base::IOException("cannot read " + entry.file.string());
                for (auto& b : *bytes)
                    b ^= description.scrambleByte;
                out.Bytes(target, *bytes);
            }
        }
        WriteManifest(out, options.editorOutput / manifestFile, serialized, signer);
        out.Bytes(options.editorOutput / versionFile, AsBytes(version));
    }
    result.manifest = std::move(manifest);
    return result;
}

fs::path SignManifestFile(const fs::path& manifestFile, const std::string& signingKeyPem) {
    ManifestSigner signer(signingKeyPem);
    auto bytes = PackSys::ReadWholeFile(manifestFile);
    if (!bytes) throw Base::IOException("cannot read " + manifestFile.string());
    fs::path signatureFile = manifestFile.string() + PackSys::SignatureSuffix;
    auto signature = signer.Sign(*bytes);
    std::string error = PackSys::WriteFileAtomically(signatureFile, signature);
    if (!error.empty()) throw Base::IOException(error);
    return signatureFile;
}
