#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatcherTesting.h"
#include "ChildProcess.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "crash/internal/ReportQueue.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"

using CrashInternal::ReportQueue;

namespace {

class ReportPersistenceTest : public KXTest::EngineFixture {
protected:
    ReportPersistenceTest() { ExceptionCatcher::SetCheckInterval(60'000); }

    std::filesystem::path reportFolder() const { return persistentData() / "ExceptionReports"; }

    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> files;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(reportFolder(), ec))
            files.push_back(item.path().filename());
        return files;
    }

    // The next start, with the report server up: everything that waited is sent.
    std::vector<nlohmann::json> RestartAndSend(std::size_t expected) {
        KXTest::LocalHttpServer server;
        server.On("/bugs", KXTest::Answer{.status = 200});
        ExceptionCatcher::SetURL(server.Url("/bugs"));
        auto* catcher = ExceptionCatcher::Create();
        Step();
        catcher->collector()->FlushInfos();
        EXPECT_TRUE(PumpUntil([&] { return server.RequestCount() >= expected && Files().empty(); }));
        StepFrames(10);
        std::vector<nlohmann::json> reports;
        for (const auto& request : server.Requests())
            reports.push_back(nlohmann::json::parse(request.body));
        return reports;
    }

    CrashTest::DefaultSettings settings;
};

} // namespace

TEST_F(ReportPersistenceTest, ReportsPendingWhenTheProcessIsKilledAreSentOnceAfterTheRestart) {
    constexpr int kPending = 200;
    const auto killed = CrashTest::RunChild([&] {
        ExceptionCollector collector(reportFolder());
        for (int i = 0; i < kPending; ++i)
            collector.SaveException("failure " + std::to_string(i), "at Failure" + std::to_string(i), "Error");
        collector.FlushInfos();
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_EQ(killed.signal, SIGKILL);
    EXPECT_EQ(Files().size(), ReportQueue::kMaxReports); // the first of them carries the dropped counts

    const auto reports = RestartAndSend(ReportQueue::kMaxReports);
    ASSERT_EQ(reports.size(), ReportQueue::kMaxReports); // within the bound
    std::set<std::string> messages;
    std::int64_t occurrences = 0;
    std::int64_t droppedReports = 0;
    for (const auto& report : reports) {
        messages.insert(report["logString"].get<std::string>());
        occurrences += report["count"].get<std::int64_t>() + report.value("droppedCount", std::int64_t{0});
        droppedReports += report.value("droppedReports", std::int64_t{0});
    }
    EXPECT_EQ(messages.size(), reports.size()); // none twice
    EXPECT_EQ(occurrences, kPending);
    EXPECT_EQ(droppedReports, kPending - static_cast<std::int64_t>(ReportQueue::kMaxReports));
}

TEST_F(ReportPersistenceTest, AFullDiskLosesReportsCleanlyAndTheNextReportCarriesTheCount) {
    const auto child = CrashTest::RunChild([&] {
        ExceptionCollector collector(reportFolder());
        // A file-size limit of one byte fails every write the way a full disk does.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit full{1, limit.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
        for (int i = 0; i < 3; ++i)
            collector.SaveException("lost", "at Lost" + std::to_string(i), "Error");
        collector.SaveException("lost", "at Lost0", "Error");
        collector.FlushInfos();
        if (!Files().empty()) return 1; // nothing half-written is left behind
        if (collector.reports().size() != 0) return 2;

        ::setrlimit(RLIMIT_FSIZE, &limit);
        collector.SaveException("after", "at After", "Error");
        collector.FlushInfos();
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_EQ(child.signal, SIGKILL) << child.exitCode;

    const auto reports = RestartAndSend(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["logString"], "after");
    EXPECT_EQ(reports[0]["count"], 1);
    EXPECT_EQ(reports[0]["droppedReports"], 3);
    EXPECT_EQ(reports[0]["droppedCount"], 4);
}
