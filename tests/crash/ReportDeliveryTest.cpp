// A report server slower than the client's time-out: the client sends each report again, with the same
// id, and kx-cdn keeps each report once.
#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "support/CdnProcess.h"
#include "support/EngineFixture.h"

namespace {

class ReportDeliveryTest : public KXTest::EngineFixture {
protected:
    ReportDeliveryTest() { ExceptionCatcher::SetCheckInterval(60'000); } // the test makes the passes itself

    CrashTest::DefaultSettings settings;
};

std::size_t Posts(const KXTest::CdnProcess& cdn) {
    const auto requests = cdn.Requests();
    return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(),
                                                  [](const std::string& r) { return r.starts_with("POST /crash"); }));
}

} // namespace

TEST_F(ReportDeliveryTest, ASlowServerKeepsEveryReportOnceThoughTheClientSendsItAgain) {
    constexpr std::size_t kReports = 3;
    // Stepped frames of a second time the requests out long before the server, a second of real time
    // later, answers.
    KXTest::CdnProcess cdn({"--crash-delay", "1"});
    ExceptionCatcher::SetURL(cdn.Url("/crash"));
    auto* catcher = ExceptionCatcher::Create();
    Step();
    for (std::size_t i = 0; i < kReports; ++i)
        catcher->collector()->SaveException("failure " + std::to_string(i), "at Failure" + std::to_string(i),
                                            "Error");
    catcher->collector()->FlushInfos();

    // Each report is taken by the server at least twice: once more after the client gave it up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Posts(cdn) < 2 * kReports && std::chrono::steady_clock::now() < deadline) {
        Step(1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(Posts(cdn), 2 * kReports);

    std::ifstream log(cdn.folder() / "crash.jsonl");
    std::vector<std::string> messages;
    std::set<std::string> ids;
    for (std::string line; std::getline(log, line);) {
        const auto report = nlohmann::json::parse(line);
        messages.push_back(report["logString"]);
        ids.insert(report["reportId"].get<std::string>());
    }
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"failure 0", "failure 1", "failure 2"}));
    EXPECT_EQ(ids.size(), kReports);
}
