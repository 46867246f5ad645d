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
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/Sha256.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    // The limit of 1 << 20 is 1,048,576 bytes, enough for the descriptions and PEM keys read this
    // way. No result is turned into an exception, which main prints as the tool's error.
    auto bytes = PackSys::ReadWholeFile(path, 1 << 20);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    return std::string(bytes->begin(), bytes->end());
}

// Whether the manifest has a signature beside it, which key it names, and whether a given key verifies it.
std::string SignatureLine(const fs::path& manifest, std::span<const uint8_t> stored,
                          const std::string& publicKeyHex) {
    // The suffix goes after the whole file name and does not replace its extension, so the
    // signature lies right beside the manifest.
    const fs::path file = manifest.string() + PackSys::SignatureSuffix;
    if (!fs::exists(file)) return "signed: no";
    const auto bytes = PackSys::ReadWholeFile(file, PackSys::MaxSignatureFileSize);
    if (!bytes) throw std::runtime_error("cannot read " + file.string());
    const auto signature = PackSys::SignatureFile::Parse(*bytes);
    // A missing or malformed signature is a finding to print, so inspect goes on. Only a file that
    // is there but cannot be read is an error.
    if (!signature) return "signed: " + file.filename().string() + " is no signature file";
    const std::string signer =
        signature->keyId ? "by key " + PackSys::KeyIdText(*signature->keyId) : "by a key it does not name";
    // Without a key nothing has been verified, and the line says so. The key id read from the file
    // is only what the file claims.
    if (publicKeyHex.empty()) return "signed: yes, " + signer + "; --public-key tells whether a key verifies it";
    const auto key = PackSys::ParsePublicKey(publicKeyHex);
    if (!key) throw std::runtime_error("--public-key is not 64 hex digits");
    const std::string given = PackSys::KeyIdText(PackSys::KeyIdOf(*key));
    // The check runs over the stored bytes, compressed if the file is, and not over the restored
    // manifest. It takes a list of keys, here a span of one, and returns an empty text when the
    // signature holds.
    return PackSys::CheckManifestSignature(stored, *bytes, std::span(&*key, 1)).empty()
               ? "signed: yes, " + signer + ", verified with key " + given
               : "signed: yes, " + signer + ", but key " + given + " does not verify it";
}

void PrintManifest(const fs::path& path, const std::string& publicKeyHex) {
    auto bytes = PackSys::ReadWholeFile(path);
    if (!bytes) throw std::runtime_error("cannot read " + path.string());
    // A gzip stream starts with the bytes 1F 8B. The size is tested first, so a file of one byte
    // or none is not read past its end.
    bool compressed = bytes->size() >= 2 && (*bytes)[0] == 0x1F && (*bytes)[1] == 0x8B;
    // The limit is worked out from the stored size, so a small file cannot expand without bound
    // while it is being restored.
    auto plain = compressed ? Gzip::Decompress(*bytes, UnCompressService::RestoredLimit(bytes->size())) : *bytes;
    auto manifest = PackSys::PackageManifest::Parse(plain);
    fmt::print("package {} version {} (format {}, {}, {} bytes stored, {} bytes restored)\n",
               manifest.PackageName(), manifest.PackageVersion(), PackSys::PackageManifest::FormatVersion,
               compressed ? "gzip" : "plain", bytes->size(), plain.size());
    // Given the bytes as stored and not plain, because those are what the signature covers.
    fmt::print("{}\n", SignatureLine(path, *bytes, publicKeyHex));
    fmt::print("sequence {}, signed at {}{}\n", manifest.Sequence(), manifest.SignedAt(),
               manifest.ExpiresAt() ? fmt::format(", expires at {}", *manifest.ExpiresAt()) : "");
    fmt::print("{} bundles:\n", manifest.Bundles().size());
    for (const auto& bundle : manifest.Bundles()) {
        std::string tags;
        // The comma is put before a tag unless the list is still empty, so the tags a and b become
        // a,b with none at the end.
        for (const auto& tag : bundle.tags)
            tags += (tags.empty() ? "" : ",") + tag;
        fmt::print("  {}  {} bytes  sha256 {}  crc {:08x}  tags [{}]\n", bundle.fileName, bundle.fileSize,
                   PackSys::ToHex(bundle.fileHash), bundle.fileCRC, tags);
    }
    fmt::print("{} assets:\n", manifest.AssetCount());
    // AssetBundle gives an index into Bundles(), which leads from an asset's address to the file
    // that holds it.
    for (size_t i = 0; i < manifest.AssetCount(); ++i)
        fmt::print("  {}  -> {}\n", manifest.AssetAddress(i),
                   manifest.Bundles()[manifest.AssetBundle(i)].fileName);
}

// Takes the signer and prints only its public half, which is what the launcher's
// --manifest-public-key expects.
void PrintKey(const ManifestSigner& signer) {
    fmt::print("manifest public key: {}\nkey id: {}\n", signer.PublicKeyHex(), signer.KeyIdText());
}

// SIGINT and SIGTERM are taken by one thread, which removes the staging folders before the process ends:
// a stopped build leaves the published files as they were and nothing else.
void RemoveStagingOnStop() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Threads inherit the signal mask of the one that creates them, so blocking here covers this
    // thread and those started later. That is why the call has to come before any other thread
    // exists; a thread with the signals unblocked could be stopped by them before the folders are
    // removed.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // The set is captured by value because this function returns while the detached thread still
    // waits on it.
    std::thread([stops] {
        int signal = 0;
        // Sleeps until one of the two signals arrives, then runs as ordinary code, so the cleanup
        // may do what a signal handler must not, such as allocate memory.
        sigwait(&stops, &signal);
        RemoveStagingFolders();
        // 128 plus the signal number is the shell's convention: SIGINT is 2 and gives 130, SIGTERM
        // is 15 and gives 143. _exit ends the process without running destructors or exit
        // handlers, as the main thread may still be in the middle of a build.
        _exit(128 + signal);
    }).detach();
}

// Each subcommand: what its options fill in, the function that declares them, and the one that runs it.
struct BuildArgs {
    BuildOptions options;
    // Kept apart from the options because the builder takes the contents of these files and not
    // their paths; RunBuild reads them.
    fs::path descriptionFile, keyFile;
};

CLI::App* AddBuild(CLI::App& app, BuildArgs& args) {
    // The options write straight into args while parsing, so args must outlive the parse; main
    // keeps it as a local for the whole run.
    BuildOptions& options = args.options;
    auto* build = app.add_subcommand("build", "build a package from a folder of assets");
    build->add_option("--assets", options.assetFolder, "folder of assets; addresses are paths below it")
        ->required();
    build->add_option("--description", args.descriptionFile, "package description (JSON)")->required();
    build->add_option("--version", options.packageVersion, "package version (overrides the description)");
    build->add_option("--cdn", options.cdnOutput, "CDN output folder");
    build->add_option("--streaming-assets", options.streamingAssetsOutput,
                      "the app's streaming assets folder");
    build->add_option("--editor", options.editorOutput, "editor-simulation package root");
    build->add_flag("--buildin-entry", options.buildinEntry,
                    "also ship every bundle tagged \"buildin\" (everything the game entry needs) in "
                    "--streaming-assets: what the offline road needs");
    build->add_option("--key", args.keyFile, "Ed25519 private key (PEM) to sign the manifests with");
    // The range keeps the lifetime from being zero or negative; 36500 days are about a hundred
    // years.
    build->add_option("--valid-for", options.validForDays,
                      "days after signing at which the app refuses the manifest (republish before then)")
        ->check(CLI::Range(1, 36500));
    build->add_option("--previous", options.previousVersion,
                      "CDN version to write deltas from (default: the CDN output's live version)");
    return build;
}

void RunBuild(BuildArgs& args) {
    // The compression's log line is for the app's log; the tool prints its own report.
    Engine::Debug::SetConsoleEnabled(false);
    auto description = PackageDescription::Parse(ReadText(args.descriptionFile));
    // Without --key the signing key stays unset, and the test at the end then prints no key.
    if (!args.keyFile.empty()) args.options.signingKeyPem = ReadText(args.keyFile);
    // Everything is read before this call, so an unreadable description or key stops the command
    // before a build begins.
    auto result = BuildPackage(description, args.options);
    for (const auto& path : result.written)
        fmt::print("wrote {} ({} bytes)\n", path.string(), fs::file_size(path));
    fmt::print("{} {}: {} bundles, {} assets\n", result.manifest.PackageName(), result.manifest.PackageVersion(),
               result.manifest.Bundles().size(), result.manifest.AssetCount());
    fmt::print("sequence {}\n", result.manifest.Sequence());
    // The public key is worked out again from the same PEM text, so what is printed belongs to the
    // key that was used for signing.
    if (args.options.signingKeyPem) PrintKey(ManifestSigner(*args.options.signingKeyPem));
}

struct InspectArgs {
    fs::path manifest;
    std::string publicKey;
};

CLI::App* AddInspect(CLI::App& app, InspectArgs& args) {
    auto* inspect = app.add_subcommand("inspect", "print a manifest");
    inspect->add_option("manifest", args.manifest, "manifest file")->required();
    inspect->add_option("--public-key", args.publicKey, "hex of an Ed25519 public key to check the signature with");
    return inspect;
}

struct SignArgs {
    fs::path manifest, key;
};

CLI::App* AddSign(CLI::App& app, SignArgs& args) {
    auto* sign = app.add_subcommand("sign", "sign a manifest file (writes <file>.sig)");
    sign->add_option("manifest", args.manifest, "manifest file")->required();
    sign->add_option("--key", args.key, "Ed25519 private key (PEM)")->required();
    return sign;
}

void RunSign(const SignArgs& args) {
    std::string pem = ReadText(args.key);
    // The key is read once and used both for the signature and for the key printed below, so the
    // two agree even if the file changes in between.
    auto signature = SignManifestFile(args.manifest, pem);
    fmt::print("wrote {}\n", signature.string());
    PrintKey(ManifestSigner(pem));
}

struct RepublishArgs {
    // Filled in two steps, like the build arguments: parsing sets the plain values, and
    // RunRepublish adds the key's text.
    RepublishOptions options;
    fs::path keyFile;
};

CLI::App* AddRepublish(CLI::App& app, RepublishArgs& args) {
    RepublishOptions& republishing = args.options;
    auto* republish = app.add_subcommand(
        "republish", "publish the content of an earlier version under a new version and sequence, and make it live");
    republish->add_option("cdn", republishing.cdn, "CDN output folder")->required();
    republish->add_option("--package", republishing.packageName, "package name")->required();
    // The source version, the new version and the package are all required, so nothing about what
    // goes live is guessed.
    republish->add_option("--from", republishing.fromVersion, "the published version whose content goes live")
        ->required();
    republish->add_option("--version", republishing.packageVersion, "the new version text")->required();
    republish->add_option("--key", args.keyFile, "Ed25519 private key (PEM) to sign the manifest with");
    republish->add_option("--valid-for", republishing.validForDays, "days after signing at which it expires")
        ->check(CLI::Range(1, 36500));
    return republish;
}

void RunRepublish(RepublishArgs& args) {
    RepublishOptions& republishing = args.options;
    // Keeps the engine's log lines off the console, so the output is only this command's own
    // report.
    Engine::Debug::SetConsoleEnabled(false);
    if (!args.keyFile.empty()) republishing.signingKeyPem = ReadText(args.keyFile);
    auto result = RepublishPackage(republishing);
    for (const auto& path : result.written)
        fmt::print("wrote {} ({} bytes)\n", path.string(), fs::file_size(path));
    // The package version printed is the new one, while fromVersion names where the content came
    // from. For an old version 1.0 published as 1.2 the line tells of 1.2 with the content of 1.0.
    fmt::print("{} {}: the content of {} at sequence {}\n", result.manifest.PackageName(),
               result.manifest.PackageVersion(), republishing.fromVersion, result.manifest.Sequence());
    if (republishing.signingKeyPem) PrintKey(ManifestSigner(*republishing.signingKeyPem));
}

struct PruneArgs {
    fs::path cdn;
    // The zero is only a starting value; --keep is required, so parsing replaces it before
    // RunPrune reads it.
    int keep = 0;
};

CLI::App* AddPrune(CLI::App& app, PruneArgs& args) {
    auto* prune = app.add_subcommand("prune", "remove from a CDN output what no kept version names");
    prune->add_option("cdn", args.cdn, "CDN output folder")->required();
    prune->add_option("--keep", args.keep, "versions kept per package, the live one included")->required();
    return prune;
}

void RunPrune(const PruneArgs& args) {
    // The files are removed inside this call, and the list is printed afterwards as a report. It
    // is not a preview that could still be stopped.
    const auto result = PruneCdn(args.cdn, args.keep);
    for (const auto& path : result.removed)
        fmt::print("removed {}\n", path.string());
    fmt::print("{} files removed\n", result.removed.size());
}

} // namespace

int main(int argc, char** argv) {
    // Comes first so the signals are blocked before any other thread can start.
    RemoveStagingOnStop();
    CLI::App app{"kx-pack: builds, prints and signs asset packages"};
    // Exactly one subcommand must be given, so one of the branches below applies after a
    // successful parse.
    app.require_subcommand(1);
    app.set_version_flag("--version", "kx-pack " KX_VERSION);
    // One set of arguments per subcommand; only that of the chosen one is filled in and used.
    BuildArgs building;
    InspectArgs inspecting;
    SignArgs signing;
    RepublishArgs republishing;
    PruneArgs pruning;
    auto* build = AddBuild(app, building);
    auto* inspect = AddInspect(app, inspecting);
    auto* sign = AddSign(app, signing);
    auto* republish = AddRepublish(app, republishing);
    auto* prune = AddPrune(app, pruning);

    // On a parsing error, and also for --help and --version, this macro prints the text and
    // returns from main with CLI11's own exit code, so nothing below runs.
    CLI11_PARSE(app, argc, argv);
    try {
        // A subcommand converts to true when it was named on the command line.
        if (*build)
            RunBuild(building);
        else if (*republish)
            RunRepublish(republishing);
        else if (*inspect)
            PrintManifest(inspecting.manifest, inspecting.publicKey);
        else if (*prune)
            RunPrune(pruning);
        else if (*sign)
            RunSign(signing);
    } catch (const std::exception& e) {
        // Errors thrown while reading, building or signing end up here as one line and exit code
        // 1. Files the command had already reported as written are not undone.
        std::cerr << "kx-pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
