/*
 * Floods one collector from many threads with far more distinct failures than it may keep, and
 * checks both its memory and its arithmetic. Each thread logs its own traces once and, at
 * intervals, a small set shared by all threads. The main thread samples the heap meanwhile, then
 * takes the reports and adds up their counts. Occurrences that found no room must reappear as a
 * dropped count on a later report, so the sum has to match the number logged.
 */
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "crash/internal/ReportQueue.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator replaces malloc's own statistics.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using Engine::LogType;

namespace {

constexpr int kThreads = 15;
constexpr int kDistinctPerThread = 3000;
// Must divide kDistinctPerThread evenly: 3000 / 200 = 15, so every 15th trace starts a round of
// the shared ones, which makes 200 rounds a thread.
constexpr int kRepeatsPerThread = 200;
constexpr int kShared = 16;
constexpr std::size_t kTraceBytes = 2000;

// What the heap holds now.
std::int64_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    // Signed, because a later reading may be below the starting one and the difference is then
    // negative.
    return static_cast<std::int64_t>(mallinfo2().uordblks);
#endif
}

// Pads with dots after the distinct head, so the traces stay different while having the same size.
std::string Padded(std::string head) {
    head.resize(kTraceBytes, '.');
    return head;
}

// Failures whose keys fall in the last shard come out last in a pass, so the reports of the shared
// failures are among the newest, which the bounded queue keeps; the flood's own never fall there.
bool InLastShard(const std::string& trace) {
    // Looks at the key from bit 24 up: 0xff123456 passes, 0xfe123456 does not.
    return ExceptionCollector::KeyOf(trace) >> 24 == 0xff;
}

// Tries numbered names until enough fall in the last shard. With evenly spread keys about one in
// 256 does, so this takes some thousands of tries.
std::vector<std::string> SharedTraces() {
    std::vector<std::string> traces;
    for (int i = 0; traces.size() < kShared; ++i)
        if (auto trace = Padded("at Shared" + std::to_string(i)); InLastShard(trace)) traces.push_back(trace);
    return traces;
}

std::vector<std::string> FloodTraces(int thread) {
    std::vector<std::string> traces;
    for (int i = 0; traces.size() < kDistinctPerThread; ++i)
        if (auto trace = Padded("at Flood" + std::to_string(thread) + "." + std::to_string(i)); !InLastShard(trace))
            traces.push_back(trace);
    return traces;
}

} // namespace

TEST(ExceptionCollectorFlood, MemoryStaysBoundedAndEveryOccurrenceIsCountedExactly) {
    CrashTest::DefaultSettings settings;
    ExceptionCatcher::SetStackLength(1 << 20); // traces kept whole, so the bound on bytes is what holds
    const auto shared = SharedTraces();
    std::vector<std::vector<std::string>> flood;
    for (int t = 0; t < kThreads; ++t)
        flood.push_back(FloodTraces(t));

    auto collector = std::make_shared<ExceptionCollector>();
    // Logged before the flood so that each shared failure has its record while there is room.
    // Later "repeat" lines then merge into it and the message stays "shared".
    for (const auto& trace : shared)
        collector->SaveException("shared", trace, "Error");
    // Read after the test has built its own 90 MB of traces, so that these do not count as growth.
    const std::int64_t before = AllocatedBytes();

    std::atomic<std::int64_t> peak{0};
    std::atomic<int> logging{kThreads};
    std::vector<std::jthread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&, t] {
            for (int i = 0; i < kDistinctPerThread; ++i) {
                collector->SaveException("flood", flood[t][i], "Error");
                if (i % (kDistinctPerThread / kRepeatsPerThread) == 0)
                    for (const auto& trace : shared)
                        collector->SaveException("repeat", trace, "Error");
            }
            --logging;
        });
    }
    while (logging > 0) {
        std::int64_t seen = AllocatedBytes() - before;
        peak = std::max(peak.load(), seen);
        std::this_thread::yield();
    }
    // Joins the threads. The counter reaches zero slightly before they have ended.
    loggers.clear();
    const std::int64_t growth = std::max(peak.load(), AllocatedBytes() - before);

    // 16 first lines + 15 * 3000 distinct + 15 * 200 * 16 repeats = 93016.
    const std::int64_t logged = kShared + std::int64_t{kThreads} * kDistinctPerThread +
                                std::int64_t{kThreads} * kRepeatsPerThread * kShared;
    // Far more was logged than the collector may keep; what it keeps stays near its bound on texts.
    ASSERT_GT(std::int64_t{kThreads} * kDistinctPerThread * static_cast<std::int64_t>(kTraceBytes),
              10 * ExceptionCollector::kMaxInfoBytes);
    EXPECT_LT(growth, ExceptionCollector::kMaxInfoBytes * 3 / 2);

    auto reports = CrashTest::Flush(*collector);
    EXPECT_EQ(reports.size(), CrashInternal::ReportQueue::kMaxReports);
    collector->SaveException("last", "at Last", "Error"); // carries what was dropped since
    for (auto& report : CrashTest::Flush(*collector))
        reports.push_back(report);

    std::int64_t counted = 0;
    std::map<std::string, std::int64_t> sharedCounts;
    for (const auto& report : reports) {
        // droppedCount may be absent from a report, which counts as zero.
        counted += report["count"].get<std::int64_t>() + report.value("droppedCount", std::int64_t{0});
        if (report["logString"] == "shared") sharedCounts[report["stackTrace"]] = report["count"];
    }
    // The one extra is the "last" failure: 93017 in all.
    EXPECT_EQ(counted, logged + 1);
    ASSERT_EQ(sharedCounts.size(), shared.size());
    for (const auto& [trace, count] : sharedCounts)
        EXPECT_EQ(count, 1 + kThreads * kRepeatsPerThread);
}
