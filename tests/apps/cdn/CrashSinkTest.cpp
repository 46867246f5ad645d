// kx-cdn's crash sink keeps one report per reportId, and a report without one as it comes.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/CdnProcess.h"

namespace {

std::vector<std::string> Kept(const KXTest::CdnProcess& cdn) {
    std::ifstream log(cdn.folder() / "crash.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

TEST(CrashSink, KeepsOneReportPerIdAndRefusesIdsThatAreNoShortText) {
    KXTest::CdnProcess cdn;
    httplib::Client client("127.0.0.1", cdn.port());
    struct Case {
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {R"({"count":1,"reportId":"a1"})", 200},
        {R"({"count":1,"reportId":"a1"})", 200}, // sent again after a time-out: answered, not kept
        {R"({"count":2,"reportId":"b2"})", 200},
        {R"({"count":3})", 200},                  // an older client's report, without an id
        {R"({"count":3})", 200},
        {R"({"count":4,"reportId":7})", 400},
        {R"({"count":5,"reportId":")" + std::string(65, 'c') + "\"}", 400},
    };
    for (const auto& c : cases) {
        const auto answer = client.Post("/crash", c.body, "application/json");
        ASSERT_TRUE(answer) << c.body;
        EXPECT_EQ(answer->status, c.status) << c.body;
    }
    EXPECT_EQ(Kept(cdn), (std::vector<std::string>{R"({"count":1,"reportId":"a1"})", R"({"count":2,"reportId":"b2"})",
                                                   R"({"count":3})", R"({"count":3})"}));
}

} // namespace
