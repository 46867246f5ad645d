// The waiting reports at their bound: a report of a failure that waits is merged into it, on disk too; a
// report of a new failure takes the place of a less frequent one or is dropped itself; a report a server
// may already hold is never changed.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "crash/internal/ReportQueue.h"
#include "support/TempDir.h"

using CrashInternal::Dropped;
using CrashInternal::NewReport;
using CrashInternal::ReportQueue;
using CrashInternal::UploadOutcome;

namespace {

NewReport Report(std::uint32_t key, std::int64_t count, std::int64_t time = 100) {
    const nlohmann::ordered_json json{{"time", time},          {"logType", "Error"}, {"stackTrace", std::to_string(key)},
                                      {"logString", "failure"}, {"roleName", ""},     {"account", ""},
                                      {"count", count},         {"reportId", "id" + std::to_string(key)}};
    return {.text = json.dump(), .count = count, .key = key, .frequency = count};
}

class ReportQueueBoundTest : public testing::Test {
protected:
    // The queue at its bound: failures 1…50, each once.
    ReportQueueBoundTest() {
        std::vector<NewReport> reports;
        for (std::uint32_t key = 1; key <= ReportQueue::kMaxReports; ++key)
            reports.push_back(Report(key, 1));
        EXPECT_TRUE(queue.Offer(std::move(reports)).empty());
    }

    // Every waiting report by its trace, taken for good.
    std::vector<nlohmann::json> TakeAll() {
        std::vector<nlohmann::json> reports;
        for (std::string text; queue.TryTake(text);)
            reports.push_back(nlohmann::json::parse(text));
        return reports;
    }
    std::vector<nlohmann::json> Stored() const {
        std::vector<nlohmann::json> reports;
        for (const auto& item : std::filesystem::directory_iterator(dir.path()))
            if (item.path().extension() == ".json") {
                std::ifstream in(item.path());
                std::stringstream text;
                text << in.rdbuf();
                reports.push_back(nlohmann::json::parse(text.str()));
            }
        return reports;
    }
    static const nlohmann::json* Find(const std::vector<nlohmann::json>& reports, std::uint32_t key) {
        for (const auto& report : reports)
            if (report["stackTrace"] == std::to_string(key)) return &report;
        return nullptr;
    }

    KXTest::TempDir dir;
    ReportQueue queue{dir.path()};
};

} // namespace

TEST_F(ReportQueueBoundTest, AReportOfAWaitingFailureIsMergedIntoItOnDiskToo) {
    EXPECT_TRUE(queue.Offer({Report(7, 5, 160)}).empty());
    EXPECT_EQ(queue.size(), ReportQueue::kMaxReports);
    const auto files = Stored();
    const auto* stored = Find(files, 7);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["count"], 6);
    EXPECT_EQ((*stored)["time"], 100); // the first occurrence's
    EXPECT_EQ((*stored)["lastTime"], 160);
    EXPECT_EQ((*stored)["reportId"], "id7"); // never sent, so still its own id
    const auto taken = TakeAll();
    ASSERT_TRUE(Find(taken, 7));
    EXPECT_EQ(*Find(taken, 7), *stored);
}

TEST_F(ReportQueueBoundTest, ANewFailureDisplacesOnlyALessFrequentReport) {
    const struct {
        const char* name;
        std::int64_t count;
        Dropped dropped;
        bool kept;
    } cases[] = {
        {"as frequent as all that wait", 1, {1, 1}, false},
        {"more frequent", 3, {1, 1}, true},
    };
    std::uint32_t key = 100;
    for (const auto& c : cases) {
        const auto dropped = queue.Offer({Report(++key, c.count)});
        EXPECT_EQ(dropped.count, c.dropped.count) << c.name;
        EXPECT_EQ(dropped.reports, c.dropped.reports) << c.name;
        EXPECT_EQ(queue.size(), ReportQueue::kMaxReports) << c.name;
        const auto files = Stored();
        EXPECT_EQ(Find(files, key) != nullptr, c.kept) << c.name;
    }
    const auto files = Stored();
    EXPECT_FALSE(Find(files, 1)); // the oldest of the least frequent went
}

TEST_F(ReportQueueBoundTest, AReportAServerMayHoldIsNeverChanged) {
    // Failure 1's report goes out and times out: the server may have kept it under its id.
    const auto upload = queue.TakeNext(0, true);
    ASSERT_TRUE(upload);
    queue.Finish(upload->id, UploadOutcome::Failed, 0);
    const auto sent = upload->text;

    // A new report of failure 1 must not change it: it competes as a new failure, and as no more frequent
    // than the others it is dropped.
    const auto dropped = queue.Offer({Report(1, 1)});
    EXPECT_EQ(dropped.count, 1);
    EXPECT_EQ(dropped.reports, 1);
    std::vector<std::string> ofOne;
    for (std::string text; queue.TryTake(text);)
        if (nlohmann::json::parse(text)["stackTrace"] == "1") ofOne.push_back(text);
    EXPECT_EQ(ofOne, std::vector<std::string>{sent});
}
