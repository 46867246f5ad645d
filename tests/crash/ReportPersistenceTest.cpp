/*
 * Kills a process that holds crash reports and checks what a later start sends to a local HTTP
 * server. A child process saves reports through a collector on the shared report folder, flushes
 * them and raises SIGKILL, so no destructor or exit handler can help the data survive. The parent
 * then creates the real catcher on the same folder and compares the received JSON with what the
 * child logged. Two tests also shrink the file-size limit in the child, to see which reports wait
 * in memory and which are only counted.
 */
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
    // The long interval keeps the worker's periodic pass away, so the explicit FlushInfos calls
    // decide when reports are written.
    ReportPersistenceTest() { ExceptionCatcher::SetCheckInterval(60'000); }

    std::filesystem::path reportFolder() const { return persistentData() / "ExceptionReports"; }

    // Returns bare names in whatever order the directory gives them. The error code makes a folder
    // that does not exist read as an empty list instead of throwing.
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
        // A report counts as delivered only when its file is gone as well; waiting for the
        // requests alone could end before the deletion.
        EXPECT_TRUE(PumpUntil([&] { return server.RequestCount() >= expected && Files().empty(); }));
        // The wait ends at the expected number or more, so these extra frames give a duplicate
        // upload the chance to show up in the callers' exact counts.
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
        // The text and the trace differ for each number, so no two failures merge into one report.
        for (int i = 0; i < kPending; ++i)
            collector.SaveException("failure " + std::to_string(i), "at Failure" + std::to_string(i), "Error");
        // Writes the reports to the folder; after the SIGKILL only what is on disk is left.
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
        // With M = kMaxReports, the M kept reports count 1 each and droppedCount adds the other
        // 200 - M, so the sum is 200 again. Reports without the dropped members contribute 0
        // through the default.
        occurrences += report["count"].get<std::int64_t>() + report.value("droppedCount", std::int64_t{0});
        droppedReports += report.value("droppedReports", std::int64_t{0});
    }
    EXPECT_EQ(messages.size(), reports.size()); // none twice
    EXPECT_EQ(occurrences, kPending);
    EXPECT_EQ(droppedReports, kPending - static_cast<std::int64_t>(ReportQueue::kMaxReports));
}

namespace {

// A file-size limit fails every larger write the way a full disk does.
struct FullDisk {
    // Ignoring SIGXFSZ makes an oversized write fail with an error; by default the signal would
    // end the process.
    explicit FullDisk(rlim_t room) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &normal);
        // Only the soft limit is lowered. The hard limit stays as it was, so MakeRoom can raise
        // the soft one again without privileges.
        const rlimit full{room, normal.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &full);
    }
    void MakeRoom() const { ::setrlimit(RLIMIT_FSIZE, &normal); }
    rlimit normal{};
};

// Makes three reports out of four occurrences: the message is the same throughout, the traces tell
// them apart, and the last call repeats the first trace.
void LogThreeFailuresOneTwice(ExceptionCollector& collector) {
    for (int i = 0; i < 3; ++i)
        collector.SaveException("kept", "at Kept" + std::to_string(i), "Error");
    collector.SaveException("kept", "at Kept0", "Error");
}

} // namespace

TEST_F(ReportPersistenceTest, ReportsTheDiskCannotKeepWaitInMemoryAndAreStoredOnceThereIsRoom) {
    const auto child = CrashTest::RunChild([&] {
        ExceptionCollector collector(reportFolder());
        // One byte is too little for a report or for the dropped counts, so nothing can be stored.
        const FullDisk disk(1);
        LogThreeFailuresOneTwice(collector);
        collector.FlushInfos();
        if (!Files().empty()) return 1; // nothing half-written is left behind
        // The exit codes 1 and 2 tell which check failed; the parent prints the code when the
        // child did not end by SIGKILL.
        if (collector.reports().size() != 3) return 2;
        disk.MakeRoom();
        collector.FlushInfos();
        ::raise(SIGKILL);
        return 0;
    });
    ASSERT_EQ(child.signal, SIGKILL) << child.exitCode;

    const auto reports = RestartAndSend(3);
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& report : reports)
        EXPECT_FALSE(report.contains("droppedReports"));
}

TEST_F(ReportPersistenceTest, AFullDiskLosesReportsCleanlyAndTheNextReportCarriesTheCount) {
    const auto child = CrashTest::RunChild([&] {
        ExceptionCollector collector(reportFolder());
        // The limit applies to each file on its own, so a small counts file fits while a report
        // file does not.
        const FullDisk disk(64); // room for the counts, not for a report
        LogThreeFailuresOneTwice(collector);
        collector.FlushInfos();
        ::raise(SIGKILL); // before they could be sent
        return 0;
    });
    ASSERT_EQ(child.signal, SIGKILL) << child.exitCode;
    EXPECT_EQ(Files(), std::vector<std::filesystem::path>{"dropped"});

    KXTest::LocalHttpServer server;
    server.On("/bugs", KXTest::Answer{.status = 200});
    ExceptionCatcher::SetURL(server.Url("/bugs"));
    auto* catcher = ExceptionCatcher::Create();
    Step();
    // The counts left on disk need a new report to travel with, and this error provides it.
    Engine::Debug::LogError("after");
    catcher->collector()->FlushInfos();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1 && Files().empty(); }));
    const auto report = nlohmann::json::parse(server.Requests().at(0).body);
    EXPECT_EQ(report["logString"], "after");
    EXPECT_EQ(report["count"], 1);
    // Three distinct reports were lost but four occurrences, since the first failure was logged
    // twice.
    EXPECT_EQ(report["droppedReports"], 3);
    EXPECT_EQ(report["droppedCount"], 4);
}
