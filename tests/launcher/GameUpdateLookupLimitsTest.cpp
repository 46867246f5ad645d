// The lookup and config.txt against hostile answers: endless or oversized bodies, a silent server and a
// huge valid answer. Each failure is one failed attempt of the three, with its log line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LauncherFixture.h"
#include "support/LocalHttpServer.h"

using KXTest::Answer;
using KXTest::Fault;
using KXTest::TestLauncher;

namespace {

const std::string kLookupFailed = "获取cdn地址失败:  ";

class GameUpdateLookupLimitsTest : public KXTest::LauncherFixture {
protected:
    // The lookup's query has a second '?', which this server's parser refuses; a fragment keeps it off
    // the wire (the address itself is tested against kx-cdn in GameUpdateLookupTest).
    TestLauncher* StartOnline() {
        WriteConfig(R"({"resType":2,"getCDNPath":")" + server_.Url("/lookup#") + R"("})");
        return AddLauncher();
    }

    std::vector<std::string> LookupFailures() {
        std::vector<std::string> failures;
        for (const auto& m : log().Messages(Engine::LogType::Error))
            if (m.starts_with(kLookupFailed)) failures.push_back(m.substr(kLookupFailed.size()));
        return failures;
    }

    // Frames in which no engine time passes while real time does, for work on other threads.
    bool StepStillUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Step(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    KXTest::LocalHttpServer server_;
};

TEST_F(GameUpdateLookupLimitsTest, EndlessAndOversizedAnswersAreFailedAttempts) {
    const std::string tooLarge = "{\"ErrorCode\":0,\"pad\":\"" + std::string(1 << 20, 'p') + "\"}";
    for (const Answer& answer : {Answer{.fault = Fault::Endless}, Answer{.body = tooLarge}}) {
        Restart();
        log().Clear();
        const std::size_t before = server_.RequestCount();
        server_.On("/lookup", answer);
        auto* launcher = StartOnline();
        ASSERT_TRUE(RunStartSequence(launcher, 60));
        EXPECT_EQ(LookupFailures(), std::vector<std::string>(3, "Response larger than 1048576 bytes"));
        EXPECT_EQ(launcher->showText, "获取游戏版本失败,已超过最大尝试次数");
        EXPECT_EQ(server_.RequestCount() - before, 3u);
        EXPECT_FALSE(launcher->cdn.has_value());
    }
}

TEST_F(GameUpdateLookupLimitsTest, SilentLookupTimesOutAfterFifteenSecondsPerAttempt) {
    server_.On("/lookup", Answer{.fault = Fault::Stall});
    auto* launcher = StartOnline();
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(
            StepStillUntil([&] { return server_.RequestCount() >= attempt; }, std::chrono::seconds(10)));
        clock().Advance(14.5);
        EXPECT_FALSE(StepStillUntil([&] { return LookupFailures().size() >= attempt; },
                                    std::chrono::milliseconds(100)));
        clock().Advance(0.6);
        ASSERT_TRUE(
            StepStillUntil([&] { return LookupFailures().size() >= attempt; }, std::chrono::seconds(10)));
        EXPECT_EQ(LookupFailures().back(), "Request timeout");
        // The one-second wait before the next attempt, in game time; the frame that ends it sends the
        // next request, so at most one more frame (1/60 s) passes on that request's clock.
        if (attempt < 3) StepFrames(61);
    }
    ASSERT_TRUE(RunStartSequence(launcher));
    EXPECT_EQ(server_.RequestCount(), 3u);
    EXPECT_EQ(launcher->showText, "获取游戏版本失败,已超过最大尝试次数");
}

TEST_F(GameUpdateLookupLimitsTest, HugeValidAnswerIsUsedAndLoggedShort) {
    const std::string answer = R"({"ErrorCode":0,"cdn":"http://cdn.example/main","pad":")" +
                               std::string(900 * 1024, 'p') + R"(","type":2})";
    server_.On("/lookup", Answer{.body = answer});
    auto* launcher = StartOnline();
    ASSERT_TRUE(RunStartSequence(launcher));
    ASSERT_TRUE(launcher->cdn.has_value());
    EXPECT_EQ(launcher->defaultHostServer, "http://cdn.example/main");
    std::size_t lines = 0;
    for (const auto& m : log().Messages(Engine::LogType::Log)) {
        if (!m.starts_with("cdnPath   ")) continue;
        ++lines;
        EXPECT_LE(m.size(), 1100u);
        EXPECT_TRUE(m.starts_with("cdnPath   " + answer.substr(0, 100)));
    }
    EXPECT_EQ(lines, 1u);
}

TEST_F(GameUpdateLookupLimitsTest, OversizedConfigFileIsAReadFailure) {
    WriteConfig("{\"resType\":2,\"pad\":\"" + std::string(1 << 20, 'p') + "\"}");
    auto* launcher = AddLauncher();
    ASSERT_TRUE(RunStartSequence(launcher));
    EXPECT_TRUE(log().Contains("获取项目配置文件失败:  Response larger than 1048576 bytes"));
    EXPECT_EQ(launcher->showText, "加载中 10%");
    EXPECT_FALSE(Config::Instance().has_value());
}

} // namespace
