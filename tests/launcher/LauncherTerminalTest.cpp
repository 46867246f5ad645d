// kx-launcher on a terminal (a pseudo-terminal here): the download is one progress line at the bottom of
// the screen, log lines are printed above it, its last redraw shows the true totals, and while nothing
// arrives it says how long it has waited for the network.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OnlineFlow.h"
#include "support/LocalHttpServer.h"
#include "support/NginxProcess.h"

using KXTest::Rule;

namespace {

// The screen as a terminal shows it, for the few controls the launcher writes: carriage return, line
// feed, erase to the end of the line. Lines are wide enough never to wrap.
class Screen {
public:
    void Feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                col_ = 0;
            } else if (c == '\n') {
                ++row_;
                col_ = 0;
            } else if (c == '\033' && i + 2 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t end = i + 2;
                while (end < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[end])))
                    ++end;
                if (end < bytes.size() && bytes[end] == 'K' && row_ < rows_.size() &&
                    col_ < rows_[row_].size())
                    rows_[row_].resize(col_);
                i = end;
            } else {
                if (rows_.size() <= row_) rows_.resize(row_ + 1);
                std::string& line = rows_[row_];
                if (col_ < line.size())
                    line[col_] = c;
                else
                    line.push_back(c);
                ++col_;
            }
        }
    }
    const std::vector<std::string>& rows() const { return rows_; }
    std::size_t cursorRow() const { return row_; }

private:
    std::vector<std::string> rows_;
    std::size_t row_ = 0;
    std::size_t col_ = 0;
};

// kx-launcher of this build on the slave side of a pseudo-terminal 400 columns wide.
class Pty {
public:
    explicit Pty(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), KX_BINARY_DIR "/bin/kx-launcher");
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        winsize size{};
        size.ws_row = 50;
        size.ws_col = 400;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Pty() {
        if (master_ >= 0) close(master_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Feeds what the program writes to `screen` until it closes the terminal or `done` holds after a read;
    // false when `timeout` passes first.
    bool Read(Screen& screen, const std::function<bool()>& done, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 200) <= 0) continue;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return true;
            screen.Feed(std::string(buffer, static_cast<std::size_t>(n)));
            if (done()) return true;
        }
        return false;
    }
    // The exit code, or -1 when it did not exit by itself.
    int Wait() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
};

bool OpenProgress(const std::string& row) {
    return row.starts_with("BasePackage  ") &&
           (row.ends_with(" left") || row.find("waiting for the network") != std::string::npos);
}

class LauncherTerminalTest : public KXTest::OnlineFlowFixture {};

TEST_F(LauncherTerminalTest, TheDownloadIsOneProgressLineUnderTheLogLines) {
    constexpr int Files = 200;
    KXTest::AssetFiles assets;
    std::vector<BundleRule> rules;
    for (int i = 0; i < Files; ++i) {
        const std::string address = "Assets/Data/part" + std::to_string(i) + ".bytes";
        assets[address] =
            KXTest::Filler(3000 + static_cast<std::size_t>(i) * 37, static_cast<char>('a' + i % 26));
        rules.push_back(Rule("part" + std::to_string(i), {address}));
    }
    base = Publish("BasePackage", assets, rules, "1.0.0");
    defaults = Publish("DefaultPackage", {{"Assets/UI/main.txt", "main"}},
                       {Rule("ui", {"Assets/UI/"}, {"buildin"})}, "1.0.0");
    // Slow enough that the download is watched for some seconds.
    if (!KXTest::NginxProcess::Program())
        GTEST_SKIP() << "nginx is not installed (./kx deps installs nginx-light)";
    KXTest::NginxProcess nginx(cdnFolder(), KXTest::NginxOptions{20000, 0});
    StartCdn(nginx.Url("/content"));
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");

    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "plain");
        const auto data = persistentData() / (verbose ? "verbose" : "plain");
        const auto logFile = dataDir() / (verbose ? "verbose.log" : "plain.log");
        std::vector<std::string> arguments = {"--streaming-assets", streamingAssets().string(),
                                              "--persistent-data",  data.string(),
                                              "--network",          "wifi",
                                              "--log-file",         logFile.string()};
        if (verbose) arguments.push_back("--verbose");
        Pty pty(arguments);
        ASSERT_TRUE(pty.started());
        Screen screen;
        bool progressSeen = false, logAboveProgressSeen = false;
        // At every moment: at most one progress line still counting, on the cursor's row.
        const auto check = [&] {
            const auto& rows = screen.rows();
            for (std::size_t r = 0; r < rows.size(); ++r) {
                if (OpenProgress(rows[r])) {
                    EXPECT_EQ(r, screen.cursorRow()) << rows[r];
                    progressSeen = true;
                    for (std::size_t above = 0; above < r; ++above)
                        logAboveProgressSeen = logAboveProgressSeen || rows[above].starts_with("[Log] ");
                }
                // Never glued: a log line and the progress line share no row.
                if (rows[r].find("MiB/s") != std::string::npos) {
                    EXPECT_TRUE(rows[r].starts_with("BasePackage  ") ||
                                rows[r].starts_with("DefaultPackage  "))
                        << rows[r];
                }
            }
            return false;
        };
        EXPECT_TRUE(pty.Read(screen, check, std::chrono::seconds(120)));
        EXPECT_GE(pty.Wait(), 0);

        EXPECT_TRUE(progressSeen);
        EXPECT_TRUE(logAboveProgressSeen);
        const auto& rows = screen.rows();
        std::size_t downloadInfo = 0;
        std::optional<std::size_t> last;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_FALSE(OpenProgress(rows[r])) << "still counting at the end: " << rows[r];
            if (rows[r].starts_with("[Log] [UpdateLauncher] Download progress")) ++downloadInfo;
            if (rows[r].starts_with("BasePackage  ")) {
                EXPECT_FALSE(last.has_value()) << "a second progress line: " << rows[r];
                last = r;
            }
        }
        std::string shown;
        for (const auto& row : rows)
            shown += row + "\n";
        ASSERT_TRUE(last.has_value()) << shown;
        // The last redraw: the true totals of the whole download.
        EXPECT_NE(rows[*last].find("200/200 files  in "), std::string::npos) << rows[*last];
        EXPECT_TRUE(rows[*last].find(" left") == std::string::npos) << rows[*last];
        // Left to the log file unless asked for.
        EXPECT_EQ(downloadInfo > 0, verbose);
        // The log file has every download line either way.
        std::ifstream in(logFile);
        std::size_t logged = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("\t[Log] [UpdateLauncher] Download progress") != std::string::npos) ++logged;
        EXPECT_GE(logged, 1u);
    }
}

// A transfer that stops: the line stops counting and says how long it has waited for the network.
TEST_F(LauncherTerminalTest, AStalledDownloadSaysItWaitsForTheNetwork) {
    KXTest::AssetFiles assets;
    std::vector<BundleRule> rules;
    for (int i = 0; i < 4; ++i) {
        const std::string address = "Assets/Data/part" + std::to_string(i) + ".bytes";
        assets[address] = KXTest::Filler(20000, static_cast<char>('a' + i));
        rules.push_back(Rule("part" + std::to_string(i), {address}));
    }
    base = Publish("BasePackage", assets, rules, "1.0.0");
    KXTest::LocalHttpServer content;
    content.ServeFolder("/content", cdnFolder());
    // The last bundle never comes.
    content.On("/content/" + base.manifest.Bundles().back().fileName,
               KXTest::Answer{.fault = KXTest::Fault::Stall});
    StartCdn(content.Url("/content"));
    WriteConfig(R"({"resType":2,"getCDNPath":")" + cdn->Url("/getcdn") + "\"}");

    Pty pty({"--streaming-assets", streamingAssets().string(), "--persistent-data", persistentData().string(),
             "--network", "wifi"});
    ASSERT_TRUE(pty.started());
    Screen screen;
    // The seconds the line at the cursor says it has waited; -1 when it says nothing of it.
    const auto waited = [&] {
        if (screen.cursorRow() >= screen.rows().size()) return -1;
        const std::string& row = screen.rows()[screen.cursorRow()];
        const std::string words = "waiting for the network for ";
        const auto at = row.find(words);
        return at == std::string::npos ? -1 : std::stoi(row.substr(at + words.size()));
    };
    // Said once nothing came for a few seconds, and the time goes on.
    ASSERT_TRUE(pty.Read(
        screen, [&] { return waited() >= 3; }, std::chrono::seconds(60)));
    const int first = waited();
    ASSERT_TRUE(pty.Read(
        screen, [&] { return waited() > first; }, std::chrono::seconds(10)));
    EXPECT_TRUE(screen.rows()[screen.cursorRow()].starts_with("BasePackage  "))
        << screen.rows()[screen.cursorRow()];
    EXPECT_EQ(screen.rows()[screen.cursorRow()].find(" left"), std::string::npos);
}

} // namespace
