/*
 * Checks the exact texts that Report hands to the SDK. The fixture installs an AndroidBridge, so
 * each report ends as a recorded Java call, and Sent reads the envelopes back from the recorder in
 * call order. The app_start tests also depend on PlayerPrefs, where a stored key decides whether a
 * start counts as new.
 */
#include <gtest/gtest.h>

#include "SdkFixture.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "sdk/AndroidBridge.h"
#include "sdk/Report.h"

using Engine::JavaCallRecorder;
using KX::Report;

namespace {

class ReportTest : public KXTest::SdkFixture {
protected:
    ReportTest() { Install(std::make_shared<AndroidBridge>()); }

    // The texts that went to the SDK under "Report", in order.
    static std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (const auto& call : JavaCallRecorder::Calls()) {
            EXPECT_EQ(call.method, "NativeCall");
            EXPECT_EQ(call.arguments.size(), 2u);
            // EXPECT_EQ lets the helper run on after a mismatch, so the size is tested again
            // before indexing.
            if (call.arguments.size() == 2 && call.arguments[0] == "Report")
                sent.push_back(call.arguments[1]);
        }
        return sent;
    }
};

} // namespace

TEST_F(ReportTest, EnvelopesCarryEscapedCompactPayloads) {
    Report::ReportHotUpdateStart();
    Report::ReportHotUpdateEnd(7, 12);
    Report::ReportHotUpdateEnd(-1, 0);
    Report::ReportCreateRole();
    Report::ReportStartGame();
    // The payload is JSON text inside a JSON string, hence the escaped quotes. The first argument
    // becomes updatetime and the second update_size, so (7, 12) gives 12 and 7 in that order, and
    // -1 passes through unchanged.
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{
                  R"({"eventType":"hot_update_start","eventData":"{}"})",
                  R"({"eventType":"hot_update_finish","eventData":"{\"update_size\":12,\"updatetime\":7}"})",
                  R"({"eventType":"hot_update_finish","eventData":"{\"update_size\":0,\"updatetime\":-1}"})",
                  R"({"eventType":"create_role","eventData":"{}"})",
                  R"({"eventType":"game_login","eventData":"{}"})",
              }));
}

TEST_F(ReportTest, AppStartIsNewOnlyUntilPreferencesAreCleared) {
    Report::ReportAppStart();
    // The default of 5 tells a stored 0 from a missing key.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("tz_first_start", 5), 0);
    Report::ReportAppStart();
    Engine::PlayerPrefs::DeleteKey("tz_first_start");
    Report::ReportAppStart();
    const std::string isNew = R"({"eventType":"app_start","eventData":"{\"is_new\":1}"})";
    const std::string notNew = R"({"eventType":"app_start","eventData":"{\"is_new\":0}"})";
    EXPECT_EQ(Sent(), (std::vector<std::string>{isNew, notNew, isNew}));
}

TEST_F(ReportTest, FirstStartFlagOutlivesTheRun) {
    Report::ReportAppStart();
    // Another run: the store reads the folder afresh.
    Engine::Application::Configure({});
    Engine::ApplicationSettings settings;
    settings.persistentDataPath = persistentData().string();
    Engine::Application::Configure(settings);
    // Drops the first run's call, so that only the second run's is_new of 0 is compared.
    JavaCallRecorder::Clear();
    Report::ReportAppStart();
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{R"({"eventType":"app_start","eventData":"{\"is_new\":0}"})"}));
}
