// A storm of repeated failures while uploads go one per frame: the waiting reports reach their bound, and
// what matters most is kept. Every failure reaches the server, and every occurrence is either in a report
// or in `droppedCount`.
#include <barrier>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "crash/internal/ReportQueue.h"
#include "platform/engine/core/Runtime.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"

namespace {

constexpr int kThreads = 8;
constexpr int kTimes = 2000;
// Each round the threads log a slice, then a worker pass runs and one frame uploads one report: the
// passes make far more reports than the frames take.
constexpr int kRounds = 100;

class ReportStormTest : public KXTest::EngineFixture {
protected:
    ReportStormTest() {
        ExceptionCatcher::SetCheckInterval(60'000); // the test makes the worker's passes itself
        server.On("/bugs", KXTest::Answer{.status = 200});
        ExceptionCatcher::SetURL(server.Url("/bugs"));
    }

    static std::size_t Uploads() { return Engine::Runtime::Instance().coroutines().Count(); }

    CrashTest::DefaultSettings settings;
    KXTest::LocalHttpServer server;
};

std::string OwnTrace(int thread) {
    return "at Game.Own" + std::to_string(thread) + "()";
}
const std::string kSharedTrace = "at Game.Shared()";

} // namespace

TEST_F(ReportStormTest, EveryFailureReachesTheServerAndEveryOccurrenceIsAccountedFor) {
    auto* catcher = ExceptionCatcher::Create();
    Step();
    auto& collector = *catcher->collector();

    std::barrier start(kThreads + 1);
    std::barrier done(kThreads + 1);
    std::vector<std::jthread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                for (int i = 0; i < kTimes / kRounds; ++i) {
                    collector.SaveException("own", OwnTrace(t), "Error");
                    collector.SaveException("shared", kSharedTrace, "Error");
                }
                done.arrive_and_wait();
            }
        });
    }
    std::size_t mostWaiting = 0;
    for (int round = 0; round < kRounds; ++round) {
        start.arrive_and_wait();
        done.arrive_and_wait();
        collector.FlushInfos();
        mostWaiting = std::max(mostWaiting, collector.reports().size());
        Step();
    }
    loggers.clear();
    collector.FlushInfos();
    ASSERT_TRUE(PumpUntil([&] { return collector.reports().size() == 0 && Uploads() == 0; }, 60));
    EXPECT_EQ(mostWaiting, CrashInternal::ReportQueue::kMaxReports); // the bound was reached

    std::map<std::string, std::int64_t> totals;
    std::set<std::string> ids;
    std::int64_t dropped = 0;
    const auto requests = server.Requests();
    for (const auto& request : requests) {
        const auto report = nlohmann::json::parse(request.body);
        totals[report["stackTrace"].get<std::string>()] += report["count"].get<std::int64_t>();
        dropped += report.value("droppedCount", std::int64_t{0});
        ids.insert(report["reportId"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), requests.size()); // each report once, each with its own id

    std::int64_t counted = 0;
    ASSERT_EQ(totals.size(), std::size_t{kThreads + 1}); // all nine failures reached the server
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_GE(totals[OwnTrace(t)], 1);
        EXPECT_LE(totals[OwnTrace(t)], kTimes);
    }
    EXPECT_LE(totals[kSharedTrace], std::int64_t{kThreads} * kTimes);
    for (const auto& [trace, total] : totals)
        counted += total;
    EXPECT_EQ(counted + dropped, std::int64_t{2} * kThreads * kTimes);
    // Nine failures fit in fifty reports: merging loses nothing.
    EXPECT_EQ(dropped, 0);
}
