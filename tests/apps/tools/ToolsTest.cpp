// What each program tells a person on its own: its version, its usage when given nothing to do, and for
// kx-pack inspect whether a manifest is signed and by which key.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <sys/wait.h>

#include "packaging/ManifestSigner.h"
#include "platform/packages/ManifestSignature.h"
#include "support/TempDir.h"

namespace {

// code is -1 when the pipe could not be opened or the process did not exit normally; otherwise it
// is the exit status.
struct ToolRun {
    int code;
    std::string output;
};

// Runs a program of this build with its standard output and error together.
ToolRun Tool(const std::string& program, const std::string& arguments) {
    // A shell splits this line, and nothing is quoted, so paths put into the arguments must hold
    // no spaces or shell characters.
    const std::string command = std::string(KX_BINARY_DIR "/bin/") + program + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    std::string output;
    std::array<char, 4096> buffer;
    // Reads to the end of the output before pclose, so a program that writes a lot is not left
    // blocked on a full pipe.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    // pclose waits for the process and returns a wait status, not an exit code, hence the macros.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Tools, EveryProgramTellsItsVersion) {
    for (const char* program : {"kx-launcher", "kx-pack", "kx-cdn", "kx-paint", "kx-symbols"}) {
        const ToolRun run = Tool(program, "--version");
        EXPECT_EQ(run.code, 0) << program;
        // regex_match must cover the whole output, so an extra line or a warning on standard error
        // fails too: "kx-pack 1.0.12" and its newline match, "kx-pack 1.0" does not.
        EXPECT_TRUE(
            std::regex_match(run.output, std::regex(std::string(program) + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << program << ": " << run.output;
    }
}

TEST(Tools, KxPaintWithNothingToDrawPrintsItsUsage) {
    const ToolRun run = Tool("kx-paint", "");
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.output.find("nothing to draw"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Usage:"), std::string::npos) << run.output;
}

TEST(Tools, KxPackInspectTellsWhetherAndByWhichKeyAManifestIsSigned) {
    KXTest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "assets" / "Code");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // kx-pack reads it.
    std::ofstream(dir.path() / "assets" / "Code" / "a.txt") << "a";
    std::ofstream(dir.path() / "description.json")
        << R"({"package": "BasePackage", "bundles": [{"name": "code", "assets": ["Code/"]}]})";
    std::ofstream(dir.path() / "key.pem") << ManifestSigner::GenerateKeyPem();
    // The public half of a second key pair that signs nothing here: the wrong key for the last
    // checks.
    const std::string other = ManifestSigner(ManifestSigner::GenerateKeyPem()).PublicKeyHex();
    std::string signingKey;
    {
        std::ifstream in(dir.path() / "key.pem");
        signingKey = ManifestSigner(std::string(std::istreambuf_iterator<char>(in), {})).PublicKeyHex();
    }
    // The version is part of the manifest's name, so two builds into one cdn folder leave two
    // manifests. A failed build is only an EXPECT, as ASSERT cannot be used in a lambda that
    // returns a value.
    const auto build = [&](const std::string& version, bool sign) {
        const ToolRun run =
            Tool("kx-pack", "build --assets " + (dir.path() / "assets").string() + " --description " +
                                (dir.path() / "description.json").string() + " --version " + version +
                                " --cdn " + (dir.path() / "cdn").string() +
                                (sign ? " --key " + (dir.path() / "key.pem").string() : ""));
        EXPECT_EQ(run.code, 0) << run.output;
        return (dir.path() / "cdn" / ("BasePackage_" + version + ".manifest")).string();
    };
    const std::string signedManifest = build("1.0.0", true);
    const std::string plainManifest = build("1.0.1", false);
    const std::string signingId = PackSys::KeyIdText(PackSys::KeyIdOf(*PackSys::ParsePublicKey(signingKey)));
    // Cuts from "signed: " to the end of that line, or to the end of the output if no newline
    // follows. Without such a line it returns an empty string, which fails each comparison below.
    const auto signatureLine = [](const std::string& output) {
        const auto at = output.find("signed: ");
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    };

    EXPECT_EQ(signatureLine(Tool("kx-pack", "inspect " + plainManifest).output), "signed: no");
    EXPECT_TRUE(signatureLine(Tool("kx-pack", "inspect " + signedManifest).output)
                    .starts_with("signed: yes, by key " + signingId + ";"));
    EXPECT_EQ(signatureLine(Tool("kx-pack", "inspect " + signedManifest + " --public-key " + signingKey).output),
              "signed: yes, by key " + signingId + ", verified with key " + signingId);
    const std::string otherId = PackSys::KeyIdText(PackSys::KeyIdOf(*PackSys::ParsePublicKey(other)));
    // With equal ids, the mismatch message below would not show which key is meant.
    EXPECT_NE(otherId, signingId);
    EXPECT_EQ(signatureLine(Tool("kx-pack", "inspect " + signedManifest + " --public-key " + other).output),
              "signed: yes, by key " + signingId + ", but key " + otherId + " does not verify it");
    // A key that cannot be parsed is an error of the call, not a signature that fails to verify.
    EXPECT_EQ(Tool("kx-pack", "inspect " + signedManifest + " --public-key nothex").code, 1);
}

} // namespace
