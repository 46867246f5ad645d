// kx-pack: builds asset packages from a folder of assets and a package description, prints manifests,
// signs them.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "platform/zip/Gzip.h"
#include "packaging/CdnPruner.h"
#include "packaging/ManifestSigner.h"
#include "packaging/PackageBuilder.h"
#include "packaging/StagingFolders.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/FileIO.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    auto bytes = PackSys::ReadWholeFile(path, 1 << 20);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    return std::string(bytes->begin(), bytes->end());
}

void PrintManifest(const fs::path& path) {
    auto bytes = PackSys::ReadWholeFile(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    bool compressed = bytes->size() >= 2 && (*bytes)[0] == 0x1F && (*bytes)[1] == 0x8B;
    auto plain = compressed ? Gzip::Decompress(*bytes, UnCompressService::MaxRestoredSize) : *bytes;
    auto manifest = PackSys::PackageManifest::Parse(plain);
    fmt::print("package {} version {} (format {}, {}, {} bytes stored, {} bytes restored)\n",
               manifest.PackageName(), manifest.PackageVersion(), PackSys::PackageManifest::FormatVersion,
               compressed ? "gzip" : "plain", bytes->size(), plain.size());
    fmt::print("{} bundles:\n", manifest.Bundles().size());
    for (const auto& bundle : manifest.Bundles()) {
        std::string tags;
        for (const auto& tag : bundle.tags)
            tags += (tags.empty() ? "" : ",") + tag;
        fmt::print("  {}  {} bytes  sha256 {}  crc {:08x}  tags [{}]\n", bundle.fileName, bundle.fileSize,
                   PackSys::ToHex(bundle.fileHash), bundle.fileCRC, tags);
    }
    fmt::print("{} assets:\n", manifest.AssetCount());
    for (size_t i = 0; i < manifest.AssetCount(); ++i)
        fmt::print("  {}  -> {}\n", manifest.AssetAddress(i),
                   manifest.Bundles()[manifest.AssetBundle(i)].fileName);
}

// SIGINT and SIGTERM are taken by one thread, which removes the staging folders before the process ends:
// a stopped build leaves the published files as they were and nothing else.
void RemoveStagingOnStop() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::thread([stops] {
        int signal = 0;
        sigwait(&stops, &signal);
        RemoveStagingFolders();
        _exit(128 + signal);
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    RemoveStagingOnStop();
    CLI::App app{"kx-pack: builds, prints and signs asset packages"};
    app.require_subcommand(1);

    BuildOptions options;
    fs::path descriptionFile, keyFile;
    auto* build = app.add_subcommand("build", "build a package from a folder of assets");
    build->add_option("--assets", options.assetFolder, "folder of assets; addresses are paths below it")
        ->required();
    build->add_option("--description", descriptionFile, "package description (JSON)")->required();
    build->add_option("--version", options.packageVersion, "package version (overrides the description)");
    build->add_option("--cdn", options.cdnOutput, "CDN output folder");
    build->add_option("--streaming-assets", options.streamingAssetsOutput,
                      "the app's streaming assets folder");
    build->add_option("--editor", options.editorOutput, "editor-simulation package root");
    build->add_option("--key", keyFile, "Ed25519 private key (PEM) to sign the manifests with");
    build->add_option("--previous", options.previousVersion,
                      "CDN version to write deltas from (default: the CDN output's live version)");

    fs::path inspected;
    auto* inspect = app.add_subcommand("inspect", "print a manifest");
    inspect->add_option("manifest", inspected, "manifest file")->required();

    fs::path signedFile, signingKey;
    auto* sign = app.add_subcommand("sign", "sign a manifest file (writes <file>.sig)");
    sign->add_option("manifest", signedFile, "manifest file")->required();
    sign->add_option("--key", signingKey, "Ed25519 private key (PEM)")->required();

    fs::path prunedCdn;
    int keep = 0;
    auto* prune = app.add_subcommand("prune", "remove from a CDN output what no kept version names");
    prune->add_option("cdn", prunedCdn, "CDN output folder")->required();
    prune->add_option("--keep", keep, "versions kept per package, the live one included")->required();

    CLI11_PARSE(app, argc, argv);
    try {
        if (*build) {
            // The compression's log line is for the app's log; the tool prints its own report.
            Engine::Debug::SetConsoleEnabled(false);
            auto description = PackageDescription::Parse(ReadText(descriptionFile));
            if (!keyFile.empty()) options.signingKeyPem = ReadText(keyFile);
            auto result = BuildPackage(description, options);
            for (const auto& path : result.written)
                fmt::print("wrote {} ({} bytes)\n", path.string(), fs::file_size(path));
            fmt::print("{} {}: {} bundles, {} assets\n", result.manifest.PackageName(),
                       result.manifest.PackageVersion(), result.manifest.Bundles().size(),
                       result.manifest.AssetCount());
            if (options.signingKeyPem)
                fmt::print("manifest public key: {}\n",
                           ManifestSigner(*options.signingKeyPem).PublicKeyHex());
        } else if (*inspect) {
            PrintManifest(inspected);
        } else if (*prune) {
            const auto result = PruneCdn(prunedCdn, keep);
            for (const auto& path : result.removed)
                fmt::print("removed {}\n", path.string());
            fmt::print("{} files removed\n", result.removed.size());
        } else if (*sign) {
            std::string pem = ReadText(signingKey);
            auto signature = SignManifestFile(signedFile, pem);
            fmt::print("wrote {}\nmanifest public key: {}\n", signature.string(),
                       ManifestSigner(pem).PublicKeyHex());
        }
    } catch (const std::exception& e) {
        std::cerr << "kx-pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
