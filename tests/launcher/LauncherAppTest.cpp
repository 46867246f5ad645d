// kx-launcher as a player would run it: from the logo scene to the game entry against real servers,
// the download question answered through the dialog's buttons, the exit code telling how the run
// ended, and a run killed mid-download followed by one that fetches only what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>

#include "LauncherProcess.h"
#include "OnlineFlow.h"
#include "launcher/LogoScene.h"
#include "packaging/ManifestSigner.h"
#include "support/NginxProcess.h"

using KXTest::LauncherProcess;
using KXTest::NginxProcess;
using KXTest::Rule;

namespace {

class LauncherAppTest : public KXTest::OnlineFlowFixture {
protected:
    // A run this many frames long ends past the logo, in the launcher scene, however loaded the machine:
    // the logo shows for ShowSeconds of game time, and frames are paced to at most 60 a second, so N of
    // them cover at least about N/60 s of it (more when frames are slow). A run of that many seconds
    // instead races the logo: it may end in the frame before the launcher scene is loaded.
    static constexpr int PastTheLogo = static_cast<int>(LogoScene::ShowSeconds * 60) + 60;
    LauncherAppTest() { signingKeyPem = ManifestSigner::GenerateKeyPem(); }
    std::vector<std::string> Arguments(const std::filesystem::path& data,
                                       std::vector<std::string> extra) const {
        std::vector<std::string> arguments = {"--streaming-assets", streamingAssets().string(),
                                              "--persistent-data",  data.string(),
                                              "--identifier",       "com.kx.test",
                                              "--app-version",      "2.3.4",
                                              "--manifest-public-key", ManifestSigner(*signingKeyPem).PublicKeyHex()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    // What was printed after the time stamps.
    static std::vector<std::string> Printed(const LauncherProcess& process) {
        std::vector<std::string> texts;
        for (const auto& line : process.Lines())
            texts.push_back(line.starts_with("[") && line.find("] ") != std::string::npos
                                ? line.substr(line.find("] ") + 2)
                                : line);
        return texts;
    }
    // "BasePackage" with the demo game's real code images (so the entry succeeds); "DefaultPackage" with a
    // bundle tagged "buildin".
    void PublishPlayable() {
        defaults = Publish("DefaultPackage", {{"Assets/UI/main.txt", "main screen"}},
                           {Rule("ui", {"Assets/UI/"}, {"buildin"})}, "1.0.0");
        KXTest::AssetFiles code;
        const std::filesystem::path folder = KX_BINARY_DIR "/demo-game/BasePackage";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string address = entry.path().lexically_relative(folder).generic_string();
            std::string bytes(std::istreambuf_iterator<char>(in), {});
            // Scrambled as kx-pack ships code images.
            if (address.ends_with(".dll.bytes") && address.find("/Code/") != std::string::npos)
                for (char& byte : bytes)
                    byte = static_cast<char>(byte ^ GameUpdate::CodeScrambleByte);
            code[address] = std::move(bytes);
        }
        base = Publish("BasePackage", code, {Rule("code", {"Assets/ResourcesAB/"})}, "1.0.0");
    }
    static std::string LastLine(const std::vector<std::string>& lines) {
        return lines.empty() ? std::string() : lines.back();
    }
    // The seconds of a printed line's time stamp ("[   3.02s] ...").
    static double StampOf(const std::string& line) {
        return std::stod(line.substr(1, line.find('s') - 1));
    }
    static std::size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text));
    }
};

} // namespace

TEST_F(LauncherAppTest, HelpTellsTheExitCodes) {
    // The leading blanks are part of the match, so a code must stand in its column at the start of
    // a line and not merely occur in some sentence.
    LauncherProcess help({"--help"});
    EXPECT_EQ(help.Wait(), 0);
    const auto lines = help.Lines();
    for (const char* code : {"  0  the launcher entered the game", "  2  the player quit",
                             "  3  the download failed", "  4  still waiting"})
        EXPECT_NE(
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(code); }),
            lines.end())
            << code;
}

TEST_F(LauncherAppTest, TheExitCodeTellsHowTheRunEnded) {
    PublishPlayable();
    StartCdn();
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    std::string ask = "question: " + KXTest::AskText(KXTest::BundleBytes(base, {"code"}));
    std::replace(ask.begin(), ask.end(), '\n', ' ');
    struct Case {
        std::string name;
        std::vector<std::string> options;
        int exitCode;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"wifi", {"--network", "wifi"}, 0, false},
        {"mobile, confirmed", {"--network", "mobile", "--on-mobile-data", "confirm"}, 0, true},
        {"mobile, declined", {"--network", "mobile", "--on-mobile-data", "decline"}, 2, true},
        {"no network", {"--network", "none", "--frames", std::to_string(PastTheLogo)}, 4, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        LauncherProcess run(Arguments(persistentData() / std::to_string(i), c.options));
        EXPECT_EQ(run.Wait(), c.exitCode) << c.name << "\n" << run.Errors();
        const auto printed = Printed(run);
        // Each text the label showed, once, starting with the waiting text of the first refresh.
        ASSERT_FALSE(printed.empty()) << c.name;
        EXPECT_EQ(printed[0], "等待网络连接") << c.name;
        EXPECT_EQ(CountOf(printed, "等待网络连接"), 1u) << c.name;
        EXPECT_EQ(CountOf(printed, ask), c.asked ? 1u : 0u) << c.name;
        EXPECT_EQ(CountOf(printed, "game entry: the game's code is loaded and started"),
                  c.exitCode == 0 ? 1u : 0u)
            << c.name;
        for (std::size_t l = 1; l < printed.size(); ++l)
            EXPECT_NE(printed[l], printed[l - 1]) << c.name;
    }
    // Not a terminal: plain lines only, no progress line redrawn in place.
    LauncherProcess plain(Arguments(persistentData() / "plain", {"--network", "wifi"}));
    EXPECT_EQ(plain.Wait(), 0);
    for (const auto& line : plain.Lines())
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
}

TEST_F(LauncherAppTest, AFailedDownloadEndsWithItsOwnExitCode) {
    // No packages are published in this test, so the lookup is answered but the files it leads to
    // are not there.
    StartCdn();
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    LauncherProcess run(Arguments(persistentData(), {"--network", "wifi"}));
    EXPECT_EQ(run.Wait(), 3) << run.Errors();
    const auto printed = Printed(run);
    EXPECT_EQ(CountOf(printed, "download failed: the failed dialog is shown"), 1u);
}

TEST_F(LauncherAppTest, KilledMidDownloadTheNextRunFetchesOnlyWhatIsMissing) {
    if (!NginxProcess::Program()) GTEST_SKIP() << "nginx is not installed (./kx deps installs nginx-light)";
    KXTest::AssetFiles assets;
    std::vector<BundleRule> rules;
    for (int i = 0; i < 6; ++i) {
        const std::string address = "Assets/Data/part" + std::to_string(i) + ".bytes";
        assets[address] =
            KXTest::Filler(static_cast<std::size_t>(12000 + i * 14000), static_cast<char>('a' + i));
        rules.push_back(Rule("part" + std::to_string(i), {address}));
    }
    base = Publish("BasePackage", assets, rules, "1.0.0");
    defaults = Publish("DefaultPackage", {{"Assets/UI/main.txt", "main"}},
                       {Rule("ui", {"Assets/UI/"}, {"buildin"})}, "1.0.0");
    const auto index = persistentData() / "pks" / "BasePackage" / "bundles" / "index";
    auto slow = std::make_unique<NginxProcess>(cdnFolder(), KXTest::NginxOptions{20000, 4000});
    StartCdn(slow->Url("/content"));
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    {
        LauncherProcess first(Arguments(persistentData(), {"--network", "wifi"}));
        // Killed once some files are stored and others are still coming.
        ASSERT_TRUE(LauncherProcess::WaitFor(
            [&] {
                std::ifstream in(index);
                return std::count(std::istreambuf_iterator<char>(in), {}, '\n') >= 2;
            },
            std::chrono::seconds(30)));
        first.Kill();
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    std::set<std::string> stored;
    {
        std::ifstream in(index);
        for (std::string hash, size; in >> hash >> size;)
            stored.insert(hash);
    }
    ASSERT_GE(stored.size(), 2u);
    ASSERT_LT(stored.size(), 6u);

    slow.reset();
    NginxProcess fast(cdnFolder());
    cdn.reset();
    StartCdn(fast.Url("/content"));
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    LauncherProcess second(Arguments(persistentData(), {"--network", "wifi"}));
    // The parts hold no code: the download completes, and then the game entry fails.
    EXPECT_EQ(second.Wait(), 5) << second.Errors();
    EXPECT_TRUE(Printed(second).back().starts_with("game entry failed: ")) << Printed(second).back();
    std::set<std::string> fetched;
    for (const auto& request : fast.Requests())
        if (request.path.ends_with(".bundle")) fetched.insert(request.path.substr(std::string("/content/").size()));
    // What the first run stored is not fetched again; a file it had wholly received but not yet stored
    // may be taken from its partial copy without a request.
    for (const auto& bundle : base.manifest.Bundles())
        if (stored.count(PackSys::ToHex(bundle.fileHash))) {
            EXPECT_EQ(fetched.count(bundle.fileName), 0u) << bundle.fileName;
        }
    EXPECT_FALSE(fetched.empty());
}

TEST_F(LauncherAppTest, EachExitCodeEndsWithTheLineThatTellsWhy) {
    PublishPlayable();
    StartCdn();
    const std::string online = R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}";
    // A lookup that names a content server without the packages: the download fails.
    std::filesystem::create_directories(dataDir() / "empty");
    KXTest::CdnProcess empty({"--content", (dataDir() / "empty").string()});
    const std::string nothingServed = R"({"resType":2,"getCDNPath":")" + empty.Url("/getcdn") + "\"}";
    const std::string waitingForAnswer =
        "still waiting: for an answer to the question whether to download on mobile data (headless, "
        "--on-mobile-data confirm or decline gives it)";
    struct Case {
        std::string name;
        std::string config;
        std::vector<std::string> options;
        int exitCode;
        // The start of the last line printed (after its time stamp); of the errors for code 1.
        std::string lastLine;
        std::string reason = {};
    };
    const std::vector<Case> cases = {
        {"entered", online, {"--network", "wifi"}, 0, "entered the game"},
        {"unknown option", online, {"--bogus"}, 1, "usage: kx-launcher [OPTIONS]",
         "kx-launcher: The following argument was not expected: --bogus"},
        {"bad value", online, {"--network", "cable"}, 1, "usage: kx-launcher [OPTIONS]",
         "kx-launcher: --network: cable not in {wifi,mobile,none}"},
        {"missing folder", online, {"--streaming-assets", (dataDir() / "absent").string()}, 1,
         "usage: kx-launcher [OPTIONS]", "kx-launcher: --streaming-assets: Directory does not exist: "},
        {"two run lengths", online, {"--frames", "5", "--seconds", "5"}, 1, "usage: kx-launcher [OPTIONS]",
         "kx-launcher: Requires at most 1 options"},
        {"declined", online, {"--network", "mobile", "--on-mobile-data", "decline"}, 2, "quit by the player"},
        {"download failed", nothingServed, {"--network", "wifi"}, 3,
         "download failed: the failed dialog is shown"},
        {"no answer, run length", online, {"--network", "mobile", "--seconds", "3"}, 4, waitingForAnswer},
        {"no answer", online, {"--network", "mobile"}, 4, waitingForAnswer},
        {"no network", online, {"--network", "none", "--frames", std::to_string(PastTheLogo)}, 4,
         "still waiting: for a network"},
        {"entry failed offline", R"({"resType":4})", {"--network", "wifi"}, 5,
         "game entry failed: "},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        WriteConfig(c.config);
        LauncherProcess run(Arguments(persistentData() / std::to_string(i), c.options));
        EXPECT_EQ(run.Wait(), c.exitCode) << c.name << "\n" << run.Errors();
        if (c.exitCode == 1) {
            std::vector<std::string> errors;
            std::istringstream in(run.Errors());
            for (std::string line; std::getline(in, line);)
                errors.push_back(line);
            ASSERT_EQ(errors.size(), 2u) << c.name << "\n" << run.Errors();
            EXPECT_TRUE(errors[0].starts_with(c.reason)) << c.name << ": " << errors[0];
            EXPECT_TRUE(errors[1].starts_with(c.lastLine)) << c.name << ": " << errors[1];
            EXPECT_TRUE(run.Lines().empty()) << c.name;
            continue;
        }
        const std::string last = LastLine(Printed(run));
        EXPECT_TRUE(last.starts_with(c.lastLine)) << c.name << ": " << last;
    }
}

// Headless nobody answers the question on mobile data: a run of its own length ends when that runs out,
// any other at the first wait for the answer.
TEST_F(LauncherAppTest, AnUnansweredMobileQuestionSettles) {
    PublishPlayable();
    StartCdn();
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    {
        LauncherProcess run(Arguments(persistentData() / "timed", {"--network", "mobile", "--seconds", "3"}));
        EXPECT_EQ(run.Wait(), 4) << run.Errors();
        const auto lines = run.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("still waiting: for an answer to the question"), std::string::npos);
        const double endedAt = StampOf(lines.back());
        EXPECT_GE(endedAt, 3.0);
        EXPECT_LT(endedAt, 4.0);
    }
    LauncherProcess run(Arguments(persistentData() / "untimed", {"--network", "mobile"}));
    EXPECT_EQ(run.Wait(), 4) << run.Errors();
    const auto lines = run.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("] question: "), std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("--on-mobile-data confirm or decline"), std::string::npos) << lines.back();
    // At once: in the frame the question was put.
    EXPECT_LT(StampOf(lines.back()) - StampOf(lines[lines.size() - 2]), 0.1);
}
