/*
 * Checks how logged failures become JSON reports: which lines are taken, how repeats merge, how
 * traces are cut and how records are reused. Most tests log through the fixture and then flush,
 * which runs a worker pass on the test's own thread, so nothing depends on timing. The settings
 * are process-wide and take effect when a line is logged, so tests change them between calls and
 * the fixture restores them. Only the last test starts the real worker, in a child process.
 */
#include "crash/internal/ExceptionCollector.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "platform/base/UnixTime.h"
#include "support/LogCapture.h"

using Engine::LogType;

namespace {

// times counts copies, not bytes: 200 copies of a three-byte character make 600 bytes.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

class ExceptionCollectorTest : public ::testing::Test {
protected:
    // Calls the handler directly, without hooking it into the engine's log, so the collector sees
    // only what the test hands it.
    void Log(const std::string& message, const std::string& trace, LogType type = LogType::Error) {
        collector.HandleLogThreaded(message, trace, type);
    }
    // Reports are taken out as they are read, so a second call returns only what was logged since.
    std::vector<nlohmann::json> Flush() { return CrashTest::Flush(collector); }

    // Declared before the collector, so the defaults are in place when it is built and are
    // restored only after it is destroyed.
    CrashTest::DefaultSettings settings;
    ExceptionCollector collector;
};

} // namespace

TEST_F(ExceptionCollectorTest, KeepsOnlyErrorAndExceptionLines) {
    const struct {
        LogType type;
        const char* logType; // null: not collected
    } cases[] = {
        {LogType::Error, "Error"}, {LogType::Assert, nullptr},        {LogType::Warning, nullptr},
        {LogType::Log, nullptr},   {LogType::Exception, "Exception"},
    };
    for (const auto& c : cases) {
        Log("message", "trace", c.type);
        // Flushing inside the loop keeps the cases apart: they share one trace and would otherwise
        // merge.
        const auto reports = Flush();
        if (!c.logType) {
            EXPECT_TRUE(reports.empty()) << static_cast<int>(c.type);
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["logType"], c.logType);
    }
}

TEST_F(ExceptionCollectorTest, RepeatsWithinOnePassMergeIntoTheFirstOccurrence) {
    ExceptionCatcher::SetRoleName("hero");
    ExceptionCatcher::SetAccount("acc-1");
    // The clock is read on both sides of the logging because the second may change in between.
    const auto before = Base::UnixSeconds();
    Log("first", "at Game.Tick\n");
    ExceptionCatcher::SetRoleName("villain");
    ExceptionCatcher::SetAccount("acc-2");
    for (int i = 0; i < 3; ++i)
        Log("later " + std::to_string(i), "at Game.Tick\n");
    // The log type is not part of what makes a repeat: this Exception joins the Error record,
    // giving 1 + 3 + 1 = 5.
    Log("last", "at Game.Tick\n", LogType::Exception);
    const auto after = Base::UnixSeconds();

    const auto reports = Flush();
    ASSERT_EQ(reports.size(), 1u);
    const auto& report = reports[0];
    EXPECT_EQ(report["count"], 5);
    EXPECT_EQ(report["logString"], "first");
    EXPECT_EQ(report["logType"], "Error");
    EXPECT_EQ(report["roleName"], "hero");
    EXPECT_EQ(report["account"], "acc-1");
    EXPECT_EQ(report["stackTrace"], "at Game.Tick\n");
    EXPECT_GE(report["time"].get<std::int64_t>(), before);
    EXPECT_LE(report["time"].get<std::int64_t>(), after);
}

TEST_F(ExceptionCollectorTest, NextPassStartsANewRecordWithTheCurrentSettings) {
    ExceptionCatcher::SetRoleName("hero");
    Log("one", "trace A");
    ASSERT_EQ(Flush().size(), 1u);

    ExceptionCatcher::SetRoleName("villain");
    // Trace A was already reported, so this line opens a new record with count 1 instead of
    // raising the old one to 2.
    Log("two", "trace A");
    Log("three", "trace B");
    auto reports = Flush();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_EQ(report["count"], 1);
        EXPECT_EQ(report["roleName"], "villain");
    }
    EXPECT_TRUE(Flush().empty());
}

TEST_F(ExceptionCollectorTest, CutsTracesToStackLengthUnitsWithoutSplittingACharacter) {
    const auto a = [](int n) { return std::string(n, 'a'); };
    // The limit is the default 300, counted in UTF-16 units. "错" is one unit in three bytes, so
    // 100 + 200 just fits. "😀" is two units, so 299 + 2 = 301 is over, and dropping the whole pair
    // leaves 299.
    const struct {
        std::string trace;
        std::string sent;
    } cases[] = {
        {a(299), a(299)},
        {a(300), a(300)},
        {a(301), a(300)},
        {a(100) + Repeat("错", 200), a(100) + Repeat("错", 200)}, // 300 units in 700 bytes
        {a(100) + Repeat("错", 201), a(100) + Repeat("错", 200)},
        {a(299) + "😀", a(299)}, // the pair would straddle the limit
    };
    for (const auto& c : cases) {
        Log("m", c.trace);
        const auto reports = Flush();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["stackTrace"], c.sent) << c.trace.size() << " bytes";
    }
}

TEST_F(ExceptionCollectorTest, MergeKeyIsTheWholeTrace) {
    ExceptionCatcher::SetStackLength(4);
    // X and Y lie beyond the cut, so the two reports show the same trace but stay separate records
    // with counts 2 and 1. The sum is checked because their order is not assumed.
    Log("m", "abcdX");
    Log("m", "abcdY");
    Log("m", "abcdX");
    const auto reports = Flush();
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
        EXPECT_EQ(report["stackTrace"], "abcd");
    EXPECT_EQ(reports[0]["count"].get<int>() + reports[1]["count"].get<int>(), 3);
}

TEST_F(ExceptionCollectorTest, ClosedCatchIgnoresNewLinesButKeepsWhatItHas) {
    Log("before", "trace A");
    ExceptionCatcher::SetCatchOpen(false);
    // The switch is looked at when a line arrives: this repeat does not even raise the count of
    // the waiting record, which is still delivered while the catch is closed.
    Log("after", "trace A");
    Log("after", "trace B");
    const auto reports = Flush();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["logString"], "before");
    EXPECT_EQ(reports[0]["count"], 1);
    EXPECT_TRUE(Flush().empty());
}

TEST_F(ExceptionCollectorTest, RecycledRecordsComeBackClearedAndAreReused) {
    const auto key = ExceptionCollector::KeyOf("trace");
    // A fresh record has null for the type, trace and message; a recycled one has empty strings
    // there, as the second JSON shows.
    auto info = collector.FetchInfo(key);
    EXPECT_EQ(
        ToJson(*info),
        R"({"time":0,"logType":null,"stackTrace":null,"logString":null,"roleName":"","account":"","count":0})");
    // Each field gets a value, so one that recycling failed to clear would show up in the JSON
    // below.
    info->time = 5;
    info->logType = "Error";
    info->stackTrace = "t";
    info->logString = "s";
    info->roleName = "r";
    info->account = "a";
    info->count = 3;
    // Kept only to compare identity, as ownership moves back to the collector on the next line.
    auto* const record = info.get();
    collector.RecycleInfo(key, std::move(info));
    auto again = collector.FetchInfo(key);
    EXPECT_EQ(again.get(), record);
    EXPECT_EQ(
        ToJson(*again),
        R"({"time":0,"logType":"","stackTrace":"","logString":"","roleName":"","account":"","count":0})");
    collector.RecycleInfo(key, std::move(again));

    Log("m", "trace");      // takes the record from the queue
    collector.FlushInfos(); // and gives it back
    EXPECT_EQ(collector.FetchInfo(key).get(), record);
}

TEST_F(ExceptionCollectorTest, ReportIsCompactJsonInFieldOrder) {
    ExceptionCatcher::SetRoleName("勇者");
    Log("say \"hi\"\\ \x01", "line1\nline2\t😀");
    collector.FlushInfos();
    // Takes the raw texts, since parsing would lose the member order and spacing this test is
    // about.
    const auto reports = CrashTest::TakeReports(collector);
    ASSERT_EQ(reports.size(), 1u);
    const auto parsed = nlohmann::json::parse(reports[0]);
    // The time and id differ from run to run, so they are read from the report and put into the
    // expected text.
    const auto time = parsed["time"].get<std::int64_t>();
    const auto id = parsed["reportId"].get<std::string>();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(reports[0],
              R"({"time":)" + std::to_string(time) +
                  R"(,"logType":"Error","stackTrace":"line1\nline2\t😀","logString":"say \"hi\"\\ \u0001",)"
                  R"("roleName":"勇者","account":"","count":1,"reportId":")" + id + R"("})");
}

TEST_F(ExceptionCollectorTest, InvalidUtf8IsReplacedRatherThanStoppingTheReport) {
    Log("bad \xff byte", "trace");
    const auto reports = Flush();
    ASSERT_EQ(reports.size(), 1u);
    // The byte 0xFF cannot occur in UTF-8; it becomes U+FFFD, which is EF BF BD, and the text
    // around it survives.
    EXPECT_EQ(reports[0]["logString"], "bad \xEF\xBF\xBD byte");
}

TEST_F(ExceptionCollectorTest, FailedRecordingIsLoggedOnceAndTheCollectorCarriesOn) {
    KXTest::LogCapture log;
    // With the collector hooked into the log, the failure line it writes comes back to it as a new
    // error, which could repeat without end.
    const Engine::Debug::LogHandler hook(&collector, &ExceptionCollector::HandleLogThreaded);
    Engine::Debug::AddLogHandler(hook);
    // A negative length makes each recording fail until the default is set again.
    ExceptionCatcher::SetStackLength(-1);
    Engine::Debug::LogError("broken");
    ExceptionCatcher::SetStackLength(300);
    Engine::Debug::RemoveLogHandler(hook);

    const auto errors = log.Messages(LogType::Error);
    ASSERT_EQ(errors.size(), 2u); // the failure line fails to record as well, and is not reported again
    EXPECT_EQ(errors[0], "broken");
    EXPECT_TRUE(errors[1].starts_with("SaveException failed: ArgumentOutOfRangeException: ")) << errors[1];
    // A failed recording leaves no partial record behind.
    EXPECT_TRUE(Flush().empty());

    Log("fine", "trace");
    EXPECT_EQ(Flush().size(), 1u);
}

TEST(ExceptionCollectorWorker, IsStoppedAndJoinedWhenTheProcessEnds) {
    // This style runs the test binary anew for the child instead of only forking, which suits code
    // that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto started = std::chrono::steady_clock::now();
    // The child's worker sleeps for an hour between passes, and the child's own pointer to the
    // collector is gone before std::exit, so stopping the worker has to happen during the exit
    // itself.
    EXPECT_EXIT(
        {
            ExceptionCatcher::SetCheckInterval(3'600'000);
            {
                auto collector = std::make_shared<ExceptionCollector>();
                ExceptionCollector::StartWorker(collector);
                collector->SaveException("left over", "trace", "Error");
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The sleeping worker is woken, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}
