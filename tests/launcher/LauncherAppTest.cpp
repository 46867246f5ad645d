// kx-launcher as a player would run it: from the logo scene to the game entry against real servers,
// the download question answered through the dialog's buttons, the exit code telling how the run
// ended, and a run killed mid-download followed by one that fetches only what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <set>

#include "LauncherProcess.h"
#include "OnlineFlow.h"
#include "support/NginxProcess.h"

using KXTest::LauncherProcess;
using KXTest::NginxProcess;
using KXTest::Rule;

namespace {

class LauncherAppTest : public KXTest::OnlineFlowFixture {
protected:
    // The data folder is a parameter so that runs can start with nothing stored or, on purpose,
    // continue from what an earlier run left.
    std::vector<std::string> Arguments(const std::filesystem::path& data,
                                       std::vector<std::string> extra) const {
        std::vector<std::string> arguments = {"--streaming-assets", streamingAssets().string(),
                                              "--persistent-data",  data.string(),
                                              "--identifier",       "com.kx.test",
                                              "--version",          "2.3.4"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
    // What was printed after the time stamps.
    static std::vector<std::string> Printed(const LauncherProcess& process) {
        // Cuts up to and including the first "] ", so "[1.5] text" becomes "text". A line without
        // such a prefix is kept whole.
        std::vector<std::string> texts;
        for (const auto& line : process.Lines())
            texts.push_back(line.starts_with("[") && line.find("] ") != std::string::npos
                                ? line.substr(line.find("] ") + 2)
                                : line);
        return texts;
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
    PublishBoth();
    StartCdn();
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    // The expected question is worked out from the bytes of the published bundles picked by
    // "code", not written down, so it follows the test data. The dialog text has line breaks, but
    // it is printed as one line, hence the replacement.
    std::string ask = "question: " + KXTest::AskText(KXTest::BundleBytes(base, {"code"}));
    std::replace(ask.begin(), ask.end(), '\n', ' ');
    struct Case {
        std::string name;
        std::vector<std::string> options;
        int exitCode;
        bool asked;
    };
    // The question belongs to mobile data only. Declining it counts as quitting (2). Without a
    // network the run would wait on, so --seconds ends it and gives 4.
    const std::vector<Case> cases = {
        {"wifi", {"--network", "wifi"}, 0, false},
        {"mobile, confirmed", {"--network", "mobile", "--on-mobile-data", "confirm"}, 0, true},
        {"mobile, declined", {"--network", "mobile", "--on-mobile-data", "decline"}, 2, true},
        {"no network", {"--network", "none", "--seconds", "3"}, 4, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // Each case gets its own data folder. With a shared one, the files stored by the wifi run
        // would leave the mobile runs nothing to download and so nothing to ask about.
        LauncherProcess run(Arguments(persistentData() / std::to_string(i), c.options));
        EXPECT_EQ(run.Wait(), c.exitCode) << c.name << "\n" << run.Errors();
        const auto printed = Printed(run);
        // Each text the label showed, once, starting with the waiting text of the first refresh.
        ASSERT_FALSE(printed.empty()) << c.name;
        // Safe to index because of the assertion before it; the loop further down starts at 1 for
        // the same reason, comparing each line with its predecessor.
        EXPECT_EQ(printed[0], "等待网络连接") << c.name;
        EXPECT_EQ(CountOf(printed, "等待网络连接"), 1u) << c.name;
        EXPECT_EQ(CountOf(printed, ask), c.asked ? 1u : 0u) << c.name;
        // The entry line and exit code 0 must go together: a run that ends in any other way must
        // not have entered the game.
        EXPECT_EQ(CountOf(printed, "game entry: EnterGame()"), c.exitCode == 0 ? 1u : 0u) << c.name;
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
    // The test needs a server whose speed can be limited and whose requests can be listed; without
    // nginx it is skipped, not failed.
    if (!NginxProcess::Program()) GTEST_SKIP() << "nginx is not installed (./kx deps installs nginx-light)";
    KXTest::AssetFiles assets;
    std::vector<BundleRule> rules;
    // Six files of 12000 to 82000 bytes, each under its own rule and so in its own bundle. The
    // different sizes make them finish at different times, and the different letters give each its
    // own content hash, by which they are counted later.
    for (int i = 0; i < 6; ++i) {
        const std::string address = "Assets/Data/part" + std::to_string(i) + ".bytes";
        assets[address] =
            KXTest::Filler(static_cast<std::size_t>(12000 + i * 14000), static_cast<char>('a' + i));
        rules.push_back(Rule("part" + std::to_string(i), {address}));
    }
    base = Publish("BasePackage", assets, rules, "1.0.0");
    defaults = Publish("DefaultPackage", {{"Assets/UI/main.txt", "main"}},
                       {Rule("ui", {"Assets/UI/"}, {"buildin"})}, "1.0.0");
    // Gains a line with hash and size for each stored file, which makes the progress of the first
    // run visible from outside.
    const auto index = persistentData() / "pks" / "BasePackage" / "bundles" / "index";
    auto slow = std::make_unique<NginxProcess>(cdnFolder(), KXTest::NginxOptions{20000, 4000});
    StartCdn(slow->Url("/content"));
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    {
        LauncherProcess first(Arguments(persistentData(), {"--network", "wifi"}));
        // Killed once some files are stored and others are still coming.
        ASSERT_TRUE(LauncherProcess::WaitFor(
            [&] {
                // Opened anew on each poll to see what was added. While the file does not exist
                // yet, the stream yields nothing and the count is 0.
                std::ifstream in(index);
                return std::count(std::istreambuf_iterator<char>(in), {}, '\n') >= 2;
            },
            std::chrono::seconds(30)));
        first.Kill();
        // The shell's convention for a process ended by a signal: 128 + 9 = 137. It also shows
        // that the run did not finish by itself before the kill.
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    std::set<std::string> stored;
    {
        std::ifstream in(index);
        // An entry counts only if both hash and size can be read, so a last line cut off after the
        // hash is left out.
        for (std::string hash, size; in >> hash >> size;)
            stored.insert(hash);
    }
    // Both bounds are needed: with nothing stored there would be no file to spare, and with all
    // six stored nothing would be missing.
    ASSERT_GE(stored.size(), 2u);
    ASSERT_LT(stored.size(), 6u);

    slow.reset();
    // A separate server for the second run, so its request list holds nothing from the first.
    NginxProcess fast(cdnFolder());
    cdn.reset();
    StartCdn(fast.Url("/content"));
    // Written again because the restarted lookup server may have another address.
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");
    LauncherProcess second(Arguments(persistentData(), {"--network", "wifi"}));
    EXPECT_EQ(second.Wait(), 0) << second.Errors();
    std::set<std::string> fetched;
    // The prefix is removed so that the rest, as in "/content/x.bundle" to "x.bundle", can be
    // compared with the manifest's file names.
    for (const auto& request : fast.Requests())
        if (request.path.ends_with(".bundle")) fetched.insert(request.path.substr(std::string("/content/").size()));
    // What the first run stored is not fetched again; a file it had wholly received but not yet stored
    // may be taken from its partial copy without a request.
    for (const auto& bundle : base.manifest.Bundles())
        if (stored.count(PackSys::ToHex(bundle.fileHash))) {
            EXPECT_EQ(fetched.count(bundle.fileName), 0u) << bundle.fileName;
        }
    // Without this the loop above would also pass for a run that requested no bundle at all.
    EXPECT_FALSE(fetched.empty());
}
