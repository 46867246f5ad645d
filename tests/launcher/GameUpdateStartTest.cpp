/*
 * Drives the launcher from its creation to the choice of a package road, without any lookup
 * server. The start sequence waits behind a gate that needs both a network and a finished SDK
 * init; without a bridge the init completes by itself, with the Android bridge it waits for an
 * answer that the tests send as the native side would. Messages are delivered after a frame's
 * update, so their effect on the gate shows one frame later. The recorded Java calls, the
 * launcher's call list, SDKManager's Infos and the log tell what happened, and looping tests call
 * Restart between cases.
 */
#include <gtest/gtest.h>

#include "LauncherFixture.h"
#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/native/NativeMessages.h"
#include "sdk/AndroidBridge.h"

using Engine::JavaCallRecorder;
using Engine::NetworkReachability;
using KXTest::TestLauncher;

namespace {

class GameUpdateStartTest : public KXTest::LauncherFixture {
protected:
    // What went to the activity's "NativeCall", as "<function> <text>".
    static std::vector<std::string> NativeCalls() {
        // Calls of another method or with another argument count are left out. An empty text
        // leaves the separating space at the end, so an init request reads "SDKInit " in the
        // expectations.
        std::vector<std::string> calls;
        for (const auto& call : JavaCallRecorder::Calls())
            if (call.method == "NativeCall" && call.arguments.size() == 2)
                calls.push_back(call.arguments[0] + " " + call.arguments[1]);
        return calls;
    }

    // The native side answering, as it does on the device.
    void SendToGame(const std::string& funcName, const std::string& data) {
        // `data` travels as a string inside the outer JSON, even when it is JSON itself, so
        // malformed or empty payloads can be sent without breaking the envelope.
        Engine::NativeMessages::Send("SDKManager", "CallGame",
                                     Json::Write(Json::Value{{"FuncName", funcName}, {"Data", data}}));
    }
};

// The event data is JSON text inside JSON, hence the escaped inner quotes. The whole text is
// compared exactly, so key order and spacing count too.
const std::string AppStartNew = R"(Report {"eventType":"app_start","eventData":"{\"is_new\":1}"})";
const std::string AppStartAgain = R"(Report {"eventType":"app_start","eventData":"{\"is_new\":0}"})";

} // namespace

TEST_F(GameUpdateStartTest, OffDeviceStartOpensGateOnFirstFrame) {
    // The address is never asked for: without "resType" the sequence takes the local road, which
    // the end of this test confirms.
    WriteConfig(R"({"getCDNPath":"http://127.0.0.1:1/unused"})");
    auto* launcher = AddLauncher();
    EXPECT_EQ(launcher->showText, "请稍后...");
    Step();

    // The file read may already have ended within this frame, so only the start and the first frame count.
    ASSERT_GE(launcher->calls.size(), 5u);
    EXPECT_EQ(std::vector(launcher->calls.begin(), launcher->calls.begin() + 5),
              (std::vector<std::string>{"CreateCrashReporter", "BindScreen", "LoadBackground",
                                        "RefreshStatus 等待网络连接", "TurnSpinner"}));
    EXPECT_TRUE(launcher->sdkHasInit);
    EXPECT_TRUE(launcher->started);
    EXPECT_EQ(launcher->showText, "加载中 10%");
    // Without a bridge there is no native answer to supply an id, so the placeholder is stored.
    EXPECT_EQ(SDKManager::Instance().Infos.at("deviceID"), "unknown");
    EXPECT_NE(Engine::GameObject::Find("SDKManager"), nullptr);
    EXPECT_NE(Engine::GameObject::Find("ExceptionCatcher"), nullptr);
    EXPECT_TRUE(Engine::Application::runInBackground());
    EXPECT_EQ(Engine::Screen::sleepTimeout(), Engine::SleepTimeout::NeverSleep);

    // No "resType": the editor-simulation road.
    ASSERT_TRUE(RunStartSequence(launcher));
    EXPECT_EQ(launcher->calls.back(), "InitLocal");
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::EditorSimulation);
    ASSERT_TRUE(Config::Instance().has_value());
    // The key is missing from the file, so 1 is the default value of the field.
    EXPECT_EQ(Config::Instance()->resType, 1);
    EXPECT_EQ(Config::Instance()->getCDNPath, "http://127.0.0.1:1/unused");
}

TEST_F(GameUpdateStartTest, GateWaitsForNetworkAndOpensOnce) {
    WriteConfig(R"({"resType":1})");
    Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
    auto* launcher = AddLauncher();
    // Many frames without a network must leave the gate shut, although the SDK side needs nothing
    // more here.
    StepFrames(30);
    EXPECT_FALSE(launcher->started);
    EXPECT_EQ(launcher->showText, "等待网络连接");

    // Text from other code replaces the waiting text until the sequence writes its own.
    KX::EventSystem<>::Default().Dispatch(KX::KXEvent::OnUpdateTextChanged, "来自游戏");
    Step();
    // The waiting text is not written again on each frame; if it were, this text would be gone
    // after the step.
    EXPECT_EQ(launcher->showText, "来自游戏");

    Engine::Application::SetInternetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    // One frame is enough, because the gate looks at the network in its update.
    Step();
    EXPECT_TRUE(launcher->started);
    EXPECT_EQ(launcher->showText, "加载中 10%");
    ASSERT_TRUE(RunStartSequence(launcher));

    // Losing the network later neither stops nor restarts anything.
    Engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
    // Several frames in each state, so that a gate which reopened on the network's return would
    // have time to start a second sequence. The single "InitLocal" below rules that out.
    StepFrames(5);
    Engine::Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    StepFrames(5);
    EXPECT_EQ(std::count(launcher->calls.begin(), launcher->calls.end(), "InitLocal"), 1);
    EXPECT_EQ(NativeCalls().size(), 0u);
}

TEST_F(GameUpdateStartTest, DeviceRoadWaitsForInitAnswerThroughCallGame) {
    WriteConfig(R"({"resType":4})");
    auto* launcher = AddLauncher(std::make_shared<AndroidBridge>());
    StepFrames(10);
    // Ten frames produce a single init request, so waiting for the answer does not send it again.
    EXPECT_EQ(NativeCalls(), (std::vector<std::string>{"SDKInit "}));
    EXPECT_FALSE(launcher->sdkHasInit);
    EXPECT_FALSE(launcher->started);

    SendToGame("SDKInit", R"({"ErrorCode":0,"DeviceId":"dev-42"})");
    Step(); // delivered after this frame's update
    EXPECT_TRUE(launcher->sdkHasInit);
    // The gate was already checked in this frame before the answer came in; the next update opens
    // it.
    EXPECT_FALSE(launcher->started);
    Step();
    EXPECT_TRUE(launcher->started);
    EXPECT_EQ(SDKManager::Instance().Infos.at("deviceID"), "dev-42");
    // The app start report follows the init answer; before it, only the init request had gone out.
    EXPECT_EQ(NativeCalls(), (std::vector<std::string>{"SDKInit ", AppStartNew}));

    ASSERT_TRUE(RunStartSequence(launcher));
    EXPECT_EQ(launcher->calls.back(), "InitLocalOffline");
    EXPECT_EQ(launcher->packageRoad(), GameUpdate::PackageRoad::Offline);
}

// The same launcher start is run twice with a Restart between. The second report must say is_new
// 0, so the mark of the first run survives Restart, while the recorded calls do not: each pass
// expects exactly two of them.
TEST_F(GameUpdateStartTest, AppStartReportIsNewOnlyOnFirstRun) {
    WriteConfig(R"({"resType":1})");
    for (const auto& expected : {AppStartNew, AppStartAgain}) {
        auto* launcher = AddLauncher(std::make_shared<AndroidBridge>());
        Step();
        // An empty answer is enough to finish the init.
        SendToGame("SDKInit", "");
        // The first frame delivers the answer, the second opens the gate and sends the report.
        StepFrames(2);
        EXPECT_EQ(NativeCalls(), (std::vector<std::string>{"SDKInit ", expected}));
        ASSERT_TRUE(RunStartSequence(launcher));
        Restart();
    }
}

// The gate opens whatever the answer, so a broken SDK reply cannot block the start. An empty
// answer or a non-zero code stores "unknown", even if an id came along (code 3 with "c3"); a
// missing code counts as success, and key case does not matter. Text that is not JSON, an array or
// a code of the wrong type logs one exception and stores no id at all, which the cases write as
// nullopt.
TEST_F(GameUpdateStartTest, InitAnswerSetsDeviceIdAndAlwaysOpensGate) {
    struct Case {
        std::string answer;
        std::optional<std::string> deviceId;
        bool logsError;
    };
    const std::vector<Case> cases = {
        {"", "unknown", false},
        {R"({"ErrorCode":0,"DeviceId":"a1"})", "a1", false},
        {R"({"errorcode":0,"deviceid":"b2","more":true})", "b2", false},
        {R"({"ErrorCode":3,"DeviceId":"c3"})", "unknown", false},
        {R"({"DeviceId":"d4"})", "d4", false},
        {"not json", std::nullopt, true},
        {"[1,2]", std::nullopt, true},
        {R"({"ErrorCode":"0","DeviceId":"e5"})", std::nullopt, true},
    };
    WriteConfig(R"({"resType":1})");
    for (const auto& c : cases) {
        auto* launcher = AddLauncher(std::make_shared<AndroidBridge>());
        Step();
        SendToGame("SDKInit", c.answer);
        StepFrames(2);
        EXPECT_TRUE(launcher->started) << c.answer;
        const auto& infos = SDKManager::Instance().Infos;
        // Looked up with find because a missing entry is an expected result here, where at() would
        // throw.
        const auto found = infos.find("deviceID");
        EXPECT_EQ(found == infos.end() ? std::nullopt : std::optional(found->second), c.deviceId) << c.answer;
        EXPECT_EQ(log().Messages(Engine::LogType::Exception).size(), c.logsError ? 1u : 0u) << c.answer;
        ASSERT_TRUE(RunStartSequence(launcher));
        Restart();
        log().Clear();
    }
}

// The mark is set only for a JSON object whose code is 0 or missing, which is why "{}" counts as
// opened. An empty text, a non-JSON text and a bare number leave it unset.
TEST_F(GameUpdateStartTest, LoginFromBoxMarksOpenedFromBox) {
    struct Case {
        std::string notification;
        bool opened;
    };
    const std::vector<Case> cases = {
        {R"({"ErrorCode":0})", true},
        {R"({"errorCode":0})", true},
        {"{}", true},
        {R"({"ErrorCode":1})", false},
        {"", false},
        {"oops", false},
        {"7", false},
    };
    WriteConfig(R"({"resType":1})");
    for (const auto& c : cases) {
        auto* launcher = AddLauncher(std::make_shared<AndroidBridge>());
        Step();
        SendToGame("LoginFromBox", c.notification);
        Step();
        EXPECT_EQ(SDKManager::Instance().Infos.count("openFromBox"), c.opened ? 1u : 0u) << c.notification;
        // This notification must not pass for the init answer.
        EXPECT_FALSE(launcher->sdkHasInit);
        Restart();
    }
}

TEST_F(GameUpdateStartTest, NotificationsAfterLauncherIsGoneDoNoHarm) {
    WriteConfig(R"({"resType":1})");
    auto* launcher = AddLauncher(std::make_shared<AndroidBridge>());
    Step();
    // The frame after Destroy lets the removal take effect before the messages are sent.
    // `launcher` must not be used from here on.
    Engine::Object::Destroy(launcher->gameObject());
    Step();
    SendToGame("SDKInit", R"({"ErrorCode":0,"DeviceId":"late"})");
    SendToGame("LoginFromBox", R"({"ErrorCode":0})");
    KX::EventSystem<>::Default().Dispatch(KX::KXEvent::OnUpdateTextChanged, "after");
    Step();
    // SDKManager outlives the launcher and still handles what arrives, while the empty exception
    // log shows that nothing reached into the destroyed object.
    EXPECT_EQ(SDKManager::Instance().Infos.at("openFromBox"), "1");
    EXPECT_TRUE(log().Messages(Engine::LogType::Exception).empty());
}

// Covers which road each config leads to and how bad ones end. An empty object means resType 1, a
// leading byte order mark is skipped, and an address is ignored for resType 4. Keys are
// case-sensitive here, unlike in the lookup answer: "ResType":4 is an unknown key, so the default
// applies. A value of the wrong type rejects the whole file, even a getCDNPath that resType 1
// would not use.
TEST_F(GameUpdateStartTest, ConfigRoadsAndFailures) {
    struct Case {
        std::optional<std::string> config; // absent: no file
        std::string lastCall;
        std::string status;
        bool exception;
    };
    const std::vector<Case> cases = {
        {R"({})", "InitLocal", "加载中 10%", false},
        {"\xEF\xBB\xBF{\"resType\":4}", "InitLocalOffline", "加载中 10%", false},
        {R"({"resType":4,"getCDNPath":"http://127.0.0.1:1/never"})", "InitLocalOffline", "加载中 10%", false},
        {R"({"ResType":4,"unknown":[1]})", "InitLocal", "加载中 10%", false},
        {std::nullopt, "TurnSpinner", "加载中 10%", false},
        {"not json", "TurnSpinner", "加载中 10%", true},
        {R"([{"resType":4}])", "TurnSpinner", "加载中 10%", true},
        {R"({"resType":"4"})", "TurnSpinner", "加载中 10%", true},
        {R"({"resType":4.5})", "TurnSpinner", "加载中 10%", true},
        {R"({"resType":1, "getCDNPath":7})", "TurnSpinner", "加载中 10%", true},
    };
    for (const auto& c : cases) {
        // Clears the previous case's file, which the "no file" case depends on. Removing a file
        // that does not exist is not an error.
        std::filesystem::remove(streamingAssets() / "config.txt");
        if (c.config) WriteConfig(*c.config);
        auto* launcher = AddLauncher();
        ASSERT_TRUE(RunStartSequence(launcher));
        const std::string name = c.config.value_or("<no file>");
        EXPECT_EQ(launcher->calls.back(), c.lastCall) << name;
        EXPECT_EQ(launcher->showText, c.status) << name;
        EXPECT_EQ(log().Messages(Engine::LogType::Exception).size(), c.exception ? 1u : 0u) << name;
        const auto errors = log().Messages(Engine::LogType::Error);
        if (!c.config) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].starts_with("获取项目配置文件失败:  ")) << errors[0];
            // Something must follow the prefix, so the log line also gives a reason.
            EXPECT_GT(errors[0].size(), std::string("获取项目配置文件失败:  ").size());
            EXPECT_FALSE(Config::Instance().has_value());
        } else {
            // A file that was read but not understood is logged as an exception, never as a read
            // error.
            EXPECT_TRUE(errors.empty()) << name;
        }
        Restart();
        log().Clear();
    }
}
