/*
 * Runs the launcher's start sequence against one server process and checks what it makes of the
 * lookup answer: the address it asks for, its retries, the root and mode it picks, the calls it
 * makes and the text it leaves. A test names an answer through StartOnline, drives the sequence to
 * its end, then reads the launcher's state, the log and the server's request list. The server and
 * its content folder live as long as the suite, so requests pile up across tests; the start mark
 * and the endpoint path separate one test's lookups from the rest.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "support/CdnProcess.h"
#include "LauncherFixture.h"
#include "crash/ExceptionCatcher.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/io/PlayerPrefs.h"

using KXTest::CdnProcess;
using KXTest::TestLauncher;

namespace {

// Lookup answers the server gives as static files under /content/answers.
const std::vector<std::pair<std::string, std::string>> AnswerFiles = {
    {"error7.json",
     R"({"ErrorCode":7,"cdn":"http://cdn.example/seven","type":0,"bug_report_endpoint":"http://bugs.example/7"})"},
    {"roots.json",
     R"({"errorcode":0,"CDN":"http://cdn.example/main","Gray":"http://cdn.example/gray","TYPE":0})"},
    {"offline.json",
     R"({"ErrorCode":0,"cdn":"http://cdn.example/main","type":1,"bug_report_endpoint":"http://bugs.example/1"})"},
    {"notjson.txt", "<html>busy</html>"},
    {"wrongtypes.json", R"({"ErrorCode":"0","cdn":"http://cdn.example/main"})"},
    {"array.json", R"([{"ErrorCode":0}])"},
};

class GameUpdateLookupTest : public KXTest::LauncherFixture {
protected:
    // The answer files are written before the server starts, since it is given the folder's path
    // on its command line.
    static void SetUpTestSuite() {
        content_ = std::make_unique<KXTest::TempDir>();
        std::filesystem::create_directories(content_->path() / "answers");
        for (const auto& [name, body] : AnswerFiles)
            std::ofstream(content_->path() / "answers" / name, std::ios::binary) << body;
        server_ =
            std::make_unique<CdnProcess>(std::vector<std::string>{"--content", content_->path().string()});
    }
    // Goes in the reverse order of setup: the server process is let go before the folder it was
    // given.
    static void TearDownTestSuite() {
        server_.reset();
        content_.reset();
    }

    // googletest builds a new fixture object for each test, so the mark is taken afresh while the
    // static server keeps its list.
    GameUpdateLookupTest() { seen_ = server_->Requests().size(); }

    // Starts the launcher with an online configuration whose lookup endpoint is `path` on the server.
    TestLauncher* StartOnline(const std::string& path) {
        lookupPath_ = path;
        // The configuration is written before the launcher is added, so it is in place by the
        // first frame.
        WriteConfig(R"({"resType":2,"getCDNPath":")" + server_->Url(path) + R"("})");
        return AddLauncher();
    }

    // The lookups this test made, once `count` of them were logged. Only requests for the test's own
    // endpoint count: a fetch an earlier test started may still reach the server meanwhile.
    std::vector<std::string> Requests(std::size_t count) const {
        std::vector<std::string> lookups;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            const auto all = server_->Requests();
            lookups.clear();
            // Scanning starts at the mark, and the "?" after the path keeps out longer paths that
            // merely begin the same way.
            for (auto r = all.begin() + static_cast<std::ptrdiff_t>(seen_); r != all.end(); ++r)
                if (r->starts_with("GET " + lookupPath_ + "?")) lookups.push_back(*r);
            // More than `count` lookups are returned too, so callers compare the exact size to
            // catch extra ones. On a timeout the list comes back short instead of the test
            // hanging.
            if (lookups.size() >= count || std::chrono::steady_clock::now() > deadline) return lookups;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static std::unique_ptr<KXTest::TempDir> content_;
    static std::unique_ptr<CdnProcess> server_;
    // Requests logged before this test (or this case) began.
    std::size_t seen_ = 0;
    std::string lookupPath_;
};

std::unique_ptr<KXTest::TempDir> GameUpdateLookupTest::content_;
std::unique_ptr<CdnProcess> GameUpdateLookupTest::server_;

// Local wall time in 100 ns ticks since the year 1, worked out from the calendar fields.
std::int64_t LocalTicksNow() {
    // Whole seconds only, so the result is never later than the true time and can serve as a lower
    // bound.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::int64_t days = [&] {
        // Days from 0001-01-01 to the local date (proleptic Gregorian).
        const std::int64_t y = local.tm_year + 1900 - 1;
        // For 2024-03-01, y is 2023 and tm_yday is 60: 738395 + 505 - 20 + 5 + 60 = 738945 days.
        // Using the year before the current one counts only completed years; this year's leap day
        // is already in tm_yday.
        return y * 365 + y / 4 - y / 100 + y / 400 + local.tm_yday;
    }();
    const std::int64_t seconds = days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return seconds * 10'000'000;
}

// The tick count after "?_=" in a logged request.
std::int64_t TicksOf(const std::string& request) {
    // The address holds two question marks, so the whole marker is searched for. A request without
    // it gives -1, which is below any real tick count.
    const auto at = request.rfind("?_=");
    return at == std::string::npos ? -1 : std::stoll(request.substr(at + 3));
}

} // namespace

TEST_F(GameUpdateLookupTest, FirstLookupAddressAndOnlineRoad) {
    const std::int64_t before = LocalTicksNow();
    auto* launcher = StartOnline("/getcdn");
    // Read once every update of the first frame ran and before anything resumes: a fast config read
    // may already move the sequence on within that frame.
    std::string firstFrameText;
    // Kept in a variable so that adding and removing the hook use the same delegate. It refers to
    // locals of this test, so it is removed before they go.
    const Base::Delegate<void()> afterUpdates = [&] {
        if (firstFrameText.empty()) firstFrameText = launcher->showText;
    };
    Engine::Runtime::Instance().AddFrameHook(Engine::FramePhase::Update, afterUpdates);
    Step();
    Engine::Runtime::Instance().RemoveFrameHook(Engine::FramePhase::Update, afterUpdates);
    EXPECT_EQ(firstFrameText, "加载中 10%");
    ASSERT_TRUE(RunStartSequence(launcher));
    // One second is added because the clock reading drops the fraction: a request at 12:00:05.4
    // lies between 12:00:05 and 12:00:06.
    const std::int64_t after = LocalTicksNow() + 10'000'000;

    const auto requests = Requests(1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string expected = "GET /getcdn?baoming=com.kx.test&banben=2.3.4?_=";
    ASSERT_TRUE(requests[0].starts_with(expected)) << requests[0];
    // Checked as pure digits because std::stoll in TicksOf would quietly ignore anything after the
    // number.
    const std::string ticks = requests[0].substr(expected.size());
    EXPECT_EQ(ticks.find_first_not_of("0123456789"), std::string::npos) << ticks;
    EXPECT_GE(TicksOf(requests[0]), before);
    EXPECT_LT(TicksOf(requests[0]), after);

    ASSERT_TRUE(launcher->cdn.has_value());
    EXPECT_EQ(launcher->cdn->ErrorCode, 0);
    EXPECT_EQ(launcher->defaultHostServer, server_->Url("/content"));
    EXPECT_EQ(launcher->playMode, ResourcePlayMode::HostPlayMode);
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::Online);
    EXPECT_EQ(launcher->showText, "加载中 20%");
    const auto n = launcher->calls.size();
    ASSERT_GE(n, 2u);
    // The report address has to be set before the update flow starts, so both of the last two
    // calls are checked in order.
    EXPECT_EQ(launcher->calls[n - 2], "SetCrashReportAddress " + server_->Url("/crash"));
    EXPECT_EQ(launcher->calls[n - 1], "RunUpdateFlow");
    EXPECT_TRUE(log().Contains("cdnPath   " + Json::Serialize(*launcher->cdn)));
}

TEST_F(GameUpdateLookupTest, ThreeFailedAttemptsOneSecondApart) {
    auto* launcher = StartOnline("/content/missing.json");
    // Game time at which each failed attempt was logged. Game time passes only while a retry waits, so
    // each gap is the wait itself, however long a request takes on a busy machine.
    std::vector<float> failures;
    std::string textAtThirdFailure;
    const auto failuresLogged = [&] {
        std::size_t count = 0;
        for (const auto& m : log().Messages(Engine::LogType::Error))
            count += m.starts_with("获取cdn地址失败:  ") ? 1 : 0;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // `started` is tested too, because before the start the sequence is not running either and the
    // loop would end at once.
    while (!(launcher->started && !launcher->IsStartSequenceRunning()) &&
           std::chrono::steady_clock::now() < deadline) {
        // After a failure at time 0, frames of 1/60 s run until the clock reaches 1 s; then it
        // stands still until the next failure is logged. The 0.05 s tolerance below is thus three
        // frames.
        const bool waiting = !failures.empty() && Engine::Time::time() < failures.back() + 1.0f;
        Step(waiting ? 1.0f / 60.0f : 0.0f);
        if (failuresLogged() > failures.size()) {
            failures.push_back(Engine::Time::time());
            if (failures.size() == 3)
                textAtThirdFailure = launcher->showText;
            else
                EXPECT_EQ(launcher->showText, "获取游戏版本失败 HTTP/1.1 404 Not Found");
        }
        // Gives the request real time to finish, as steps of zero length pass quickly.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_GE(failures[1] - failures[0], 1.0f);
    EXPECT_LT(failures[1] - failures[0], 1.05f);
    EXPECT_GE(failures[2] - failures[1], 1.0f);
    EXPECT_LT(failures[2] - failures[1], 1.05f);
    // No wait after the third: the final text comes with it.
    EXPECT_EQ(textAtThirdFailure, "获取游戏版本失败,已超过最大尝试次数");
    EXPECT_EQ(launcher->showText, "获取游戏版本失败,已超过最大尝试次数");
    const auto lines = log().Messages(Engine::LogType::Log);
    // Three attempts have two waits between them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GetCDNPath retry after 1s"), 2);

    // Exactly three requests, differing only in the ticks.
    const auto requests = Requests(3);
    ASSERT_EQ(requests.size(), 3u);
    const std::string query = "GET /content/missing.json?baoming=com.kx.test&banben=2.3.4?_=";
    for (const auto& r : requests)
        EXPECT_TRUE(r.starts_with(query)) << r;
    // Rising ticks show that the address is built anew for each attempt.
    EXPECT_LT(TicksOf(requests[0]), TicksOf(requests[1]));
    EXPECT_LT(TicksOf(requests[1]), TicksOf(requests[2]));
    EXPECT_FALSE(launcher->cdn.has_value());
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::None);
    EXPECT_EQ(launcher->calls.back(), "TurnSpinner");
}

TEST_F(GameUpdateLookupTest, ErrorCodeIsShownNotRetriedAndUsedAsItIs) {
    // The answer carries an error code and also a usable root, so the test can tell that the code
    // is reported without stopping the flow.
    auto* launcher = StartOnline("/content/answers/error7.json");
    ASSERT_TRUE(RunStartSequence(launcher));
    EXPECT_EQ(launcher->showText, "获取游戏版本错误 7");
    EXPECT_TRUE(log().Contains("获取cdn地址错误:  7"));
    EXPECT_EQ(Requests(1).size(), 1u);
    EXPECT_EQ(launcher->defaultHostServer, "http://cdn.example/seven");
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::Online);
    const auto n = launcher->calls.size();
    EXPECT_EQ(launcher->calls[n - 2], "SetCrashReportAddress http://bugs.example/7");
    EXPECT_EQ(launcher->calls[n - 1], "RunUpdateFlow");
}

// Only a stored 1 selects the gray root; no value, 0 and 2 all give the main one. The answer file
// spells its keys in other letter cases, so this also covers matching them regardless of case.
TEST_F(GameUpdateLookupTest, LastServerGrayChoosesRoot) {
    struct Case {
        std::optional<int> stored;
        std::string root;
    };
    for (const auto& c : std::vector<Case>{{std::nullopt, "http://cdn.example/main"},
                                           {0, "http://cdn.example/main"},
                                           {1, "http://cdn.example/gray"},
                                           {2, "http://cdn.example/main"}}) {
        if (c.stored) Engine::PlayerPrefs::SetInt("lastservergray", *c.stored);
        auto* launcher = StartOnline("/content/answers/roots.json");
        ASSERT_TRUE(RunStartSequence(launcher));
        EXPECT_EQ(launcher->defaultHostServer, c.root) << c.stored.value_or(-1);
        EXPECT_EQ(launcher->calls.back(), "RunUpdateFlow");
        // This answer has no report endpoint, and the call is still made, with an absent value.
        EXPECT_EQ(launcher->calls[launcher->calls.size() - 2], "SetCrashReportAddress <absent>");
        // The stored value is removed so that it does not carry over into what runs next.
        Engine::PlayerPrefs::DeleteKey("lastservergray");
        Restart();
    }
}

TEST_F(GameUpdateLookupTest, TypeOneSetsReportAddressThenGoesOffline) {
    auto* launcher = StartOnline("/content/answers/offline.json");
    ASSERT_TRUE(RunStartSequence(launcher));
    const auto n = launcher->calls.size();
    EXPECT_EQ(launcher->calls[n - 2], "SetCrashReportAddress http://bugs.example/1");
    EXPECT_EQ(ExceptionCatcher::URL(), "http://bugs.example/1");
    // The address is held statically, outside the launcher, so it is cleared here to keep it from
    // outlasting the test.
    ExceptionCatcher::SetURL(std::nullopt);
    EXPECT_EQ(launcher->calls[n - 1], "InitLocalOffline");
    // The answer does name a root, but the offline road leaves it unused.
    EXPECT_EQ(launcher->defaultHostServer, "");
    EXPECT_EQ(launcher->playMode, ResourcePlayMode::EditorSimulateMode);
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::Offline);
}

// Covers text that is not JSON, a string where a number belongs, and an array at the top level.
// Each ends in one logged exception and a single request: unlike an HTTP failure, a bad answer is
// not retried and does not change the text.
TEST_F(GameUpdateLookupTest, BadAnswerEndsSequenceWithStatusInPlace) {
    for (const std::string file : {"notjson.txt", "wrongtypes.json", "array.json"}) {
        auto* launcher = StartOnline("/content/answers/" + file);
        ASSERT_TRUE(RunStartSequence(launcher)) << file;
        EXPECT_EQ(launcher->showText, "加载中 20%") << file;
        EXPECT_FALSE(launcher->cdn.has_value()) << file;
        EXPECT_EQ(launcher->calls.back(), "TurnSpinner") << file;
        const auto exceptions = log().Messages(Engine::LogType::Exception);
        ASSERT_EQ(exceptions.size(), 1u) << file;
        EXPECT_TRUE(exceptions[0].starts_with("FormatException: ")) << exceptions[0];
        EXPECT_EQ(Requests(1).size(), 1u) << file;
        Restart();
        // The exception count is expected to be exactly one per file, so messages of the finished
        // case must not remain.
        log().Clear();
        // The constructor runs once per test, not per loop pass, so the mark is moved by hand.
        seen_ = server_->Requests().size();
    }
}
