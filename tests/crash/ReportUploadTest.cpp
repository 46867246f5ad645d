#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CatcherTesting.h"
#include "crash/ExceptionCatcher.h"
#include "crash/internal/ReportQueue.h"
#include "platform/engine/core/Runtime.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"

using namespace Engine;

namespace {

class ReportUploadTest : public KXTest::EngineFixture {
protected:
    ReportUploadTest() {
        ExceptionCatcher::SetCheckInterval(60'000); // the tests make the worker's passes themselves
        ExceptionCatcher::SetURL(server.Url("/bugs"));
    }

    // The catcher gets one frame before a test logs anything, so the frames that a test counts
    // afterwards start with an empty queue.
    ExceptionCatcher* StartCatcher() {
        auto* catcher = ExceptionCatcher::Create();
        Step();
        return catcher;
    }

    // Each upload in flight is one coroutine, so this count is right only while a test starts no
    // other coroutines.
    static std::size_t Uploads() { return Runtime::Instance().coroutines().Count(); }

    // Whether the frame just stepped started the upload that makes the server's `request`-th request: its
    // coroutine still runs, or it has ended, which it does only after the server has counted the request.
    // A quick failure (a dropped connection) may end it within the frame that started it.
    bool UploadStarted(std::size_t request) const { return Uploads() == 1 || server.RequestCount() == request; }

    CrashTest::DefaultSettings settings;
    KXTest::LocalHttpServer server;
};

} // namespace

TEST_F(ReportUploadTest, PostJsonPreparesARawPostWithAFiveSecondTimeOut) {
    // The request is only prepared and never sent, so nothing has to listen at this address.
    const auto request = ExceptionCatcher::PostJson("http://127.0.0.1:9/bugs", "{}");
    EXPECT_EQ(request->method(), "POST");
    EXPECT_EQ(request->url(), "http://127.0.0.1:9/bugs");
    EXPECT_EQ(request->timeout(), 5);
    EXPECT_FALSE(request->GetRequestHeader("Content-Type"));
    EXPECT_FALSE(request->isDone());
}

TEST_F(ReportUploadTest, EachReportReachesTheServerAsOnePostOfCompactJson) {
    // The server holds its answers until the first frame has been looked at, so no upload can end in it.
    std::promise<void> answer;
    server.On("/bugs", [held = answer.get_future().share()](const KXTest::RecordedRequest&) {
        held.wait();
        return KXTest::Answer{.status = 200, .body = "ok"};
    });
    ExceptionCatcher::SetRoleName("勇者");
    auto* catcher = StartCatcher();
    Debug::LogError("first \"failure\"");
    Debug::LogError("second failure");
    catcher->collector()->FlushInfos();

    Step(); // at most one report leaves the queue per frame
    EXPECT_EQ(Uploads(), 1u);
    answer.set_value();
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 2 && Uploads() == 0; }));
    StepFrames(5);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> messages;
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/bugs");
        EXPECT_FALSE(request.Header("Content-Type"));
        EXPECT_FALSE(request.Header("Expect"));
        const auto report = nlohmann::ordered_json::parse(request.body);
        EXPECT_EQ(report.dump(), request.body); // compact, written as it was sent
        std::vector<std::string> members;
        for (const auto& [name, value] : report.items())
            members.push_back(name);
        EXPECT_EQ(members, (std::vector<std::string>{"time", "logType", "stackTrace", "logString", "roleName",
                                                     "account", "count", "reportId"}));
        EXPECT_EQ(report["roleName"], "勇者");
        EXPECT_EQ(report["count"], 1);
        messages.push_back(report["logString"]);
    }
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"first \"failure\"", "second failure"}));
}

TEST_F(ReportUploadTest, ReportsDroppedBeforeTheAddressArrivesAreGoneForGood) {
    server.On("/bugs", KXTest::Answer{});
    ExceptionCatcher::SetURL(std::nullopt);
    auto* catcher = StartCatcher();
    Debug::LogError("one");
    Debug::LogError("two");
    Debug::LogError("three");
    catcher->collector()->FlushInfos();
    // One report leaves the queue in this frame and is dropped for want of an address. Of the
    // three, two are still queued when the address is set.
    Step();

    ExceptionCatcher::SetURL(server.Url("/bugs"));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() >= 2 && Uploads() == 0; }));
    // A third request would arrive in these frames if the dropped report had been kept.
    StepFrames(5);
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(ReportUploadTest, AnUnreachableServerCostsEachReportOneRequestOfAtMostFiveSeconds) {
    server.On("/bugs", KXTest::Answer{.fault = KXTest::Fault::Stall});
    auto* catcher = StartCatcher();
    Debug::LogError("one");
    Debug::LogError("two");
    catcher->collector()->FlushInfos();

    // Frames run on the stepped clock, which also times the requests out; real time passes only so that
    // the network thread can see it. No frame waits for the network.
    using RealClock = std::chrono::steady_clock;
    RealClock::duration longestFrame{};
    const auto frame = [&](float frameTime) {
        const auto began = RealClock::now();
        Step(frameTime);
        longestFrame = std::max(longestFrame, RealClock::now() - began);
    };
    const double started = clock().Now();
    frame(0.1f); // the first upload starts
    frame(0.1f); // the second
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(60)));
    while (clock().Now() - started < 4.9)
        frame(0.1f);
    EXPECT_EQ(Uploads(), 2u);

    while (clock().Now() - started < 5.25)
        frame(0.05f);
    const auto deadline = RealClock::now() + std::chrono::seconds(60);
    while (Uploads() > 0 && RealClock::now() < deadline) {
        frame(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Uploads(), 0u);
    StepFrames(10);
    EXPECT_EQ(server.RequestCount(), 2u); // no retry before its pause is over
    // A frame that waited for the stalled server would not end until the server stops; the bound is
    // generous because a loaded machine may hold up a frame that does not wait.
    EXPECT_LT(longestFrame, std::chrono::seconds(2));
}

namespace {

struct FailedUpload {
    const char* name;
    KXTest::Answer answer;
    // Tells whether the report stays queued for another attempt after this answer or is given up.
    bool retried;
};

class FailedUploadTest : public ReportUploadTest, public ::testing::WithParamInterface<FailedUpload> {};

const FailedUpload kFailedUploads[] = {
    {"ServerError", KXTest::Answer{.status = 503}, true},
    {"DroppedConnection", KXTest::Answer{.fault = KXTest::Fault::DropConnection}, true},
    {"NotFound", KXTest::Answer{.status = 404}, false},
    {"BadRequest", KXTest::Answer{.status = 400}, false},
};

} // namespace

TEST_P(FailedUploadTest, NetworkAndServerErrorsAreRetriedWithGrowingPausesClientErrorsNever) {
    server.On("/bugs", GetParam().answer);
    auto* catcher = StartCatcher();
    Debug::LogError("failure");
    catcher->collector()->FlushInfos();
    const auto& reports = catcher->collector()->reports();

    // After the first failure a pause of 2 seconds, after the second one of 4, then 8.
    std::size_t attempts = 0;
    for (const float pause : {2.0f, 4.0f}) {
        ++attempts;
        ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == attempts && Uploads() == 0; }));
        if (!GetParam().retried) break;
        Step(pause - 0.5f);
        EXPECT_FALSE(UploadStarted(attempts + 1));
        Step(0.6f);
        EXPECT_TRUE(UploadStarted(attempts + 1));
    }
    if (!GetParam().retried) {
        StepFrames(10, 100.0f);
        EXPECT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(reports.size(), 0u);
        return;
    }
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 3 && Uploads() == 0; }));
    server.On("/bugs", KXTest::Answer{.status = 200});
    ASSERT_TRUE(PumpUntil([&] { return reports.size() == 0; })); // after a pause of 8 seconds
    EXPECT_EQ(server.RequestCount(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Answers, FailedUploadTest, ::testing::ValuesIn(kFailedUploads),
                         [](const auto& param) { return std::string(param.param.name); });
