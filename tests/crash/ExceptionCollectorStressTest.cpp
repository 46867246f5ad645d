#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"

using Engine::LogType;

namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 28'000;

struct Line {
    std::string trace;
    LogType type;
};

// Mostly failures shared by all threads and failures repeated by one thread, some seen only once, and
// warnings, which are not collected.
Line LineOf(int thread, int i) {
    if (i % 10 == 0) return {"at Warn" + std::to_string(i % 8), LogType::Warning};
    if (i % 25 == 1)
        return {"at Once" + std::to_string(thread) + "." + std::to_string(i), LogType::Exception};
    if (i % 2 == 0) return {"at Shared" + std::to_string(i % 16), LogType::Error};
    return {"at Own" + std::to_string(thread) + "." + std::to_string(i % 8), LogType::Error};
}

std::int64_t CollectedLines() {
    std::int64_t lines = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLinesPerThread; ++i)
            lines += LineOf(t, i).type != LogType::Warning;
    return lines;
}

// Reports are compact with their members in a fixed order, and these traces need no escaping, so the
// texts are read directly: parsing every one would take most of the test's time. A report also carries
// the occurrences dropped for room since the report before.
std::int64_t Member(const std::string& report, const std::string& name) {
    const auto at = report.rfind("\"" + name + "\":");
    return at == std::string::npos ? 0 : std::stoll(report.substr(at + name.size() + 3));
}
std::int64_t CountOf(const std::string& report) {
    return Member(report, "count") + Member(report, "droppedCount");
}

// The message belongs to the trace: a record never carries fields of another.
bool FieldsAgree(const std::string& report) {
    const auto start = report.find("\"stackTrace\":\"") + 14;
    const auto trace = report.substr(start, report.find('"', start) - start);
    return report.find(",\"logString\":\"message for " + trace + "\",") != std::string::npos;
}

} // namespace

TEST(ExceptionCollectorStress, CountsOfAllReportsAddUpToTheLinesLogged) {
    CrashTest::DefaultSettings settings;
    ExceptionCatcher::SetCheckInterval(1);
    const std::int64_t expected = CollectedLines();
    ASSERT_GE(expected, 200'000);
    auto collector = std::make_shared<ExceptionCollector>();
    ExceptionCollector::StartWorker(collector);

    std::atomic<int> logging{kThreads};
    std::vector<std::jthread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&, t] {
            for (int i = 0; i < kLinesPerThread; ++i) {
                const auto line = LineOf(t, i);
                collector->HandleLogThreaded("message for " + line.trace, line.trace, line.type);
            }
            --logging;
        });
    }

    std::int64_t counted = 0;
    std::int64_t reports = 0;
    int inconsistent = 0;
    const auto take = [&] {
        for (const auto& text : CrashTest::TakeReports(*collector)) {
            counted += CountOf(text);
            ++reports;
            if (!FieldsAgree(text)) ++inconsistent;
        }
    };
    // Settings change under the loggers' feet, as game code may change them at any time.
    for (int round = 0; logging > 0; ++round) {
        ExceptionCatcher::SetRoleName("role " + std::to_string(round));
        take();
    }
    loggers.clear();

    collector->FlushInfos();
    take();
    // One more failure, to carry whatever was dropped since the last report.
    collector->HandleLogThreaded("message for at Last", "at Last", LogType::Error);
    collector->FlushInfos();
    take();

    EXPECT_EQ(counted, expected + 1);
    EXPECT_EQ(inconsistent, 0);
    EXPECT_LT(reports, expected); // repeats were merged
}
