/*
 * Checks how SDKManager passes calls to the installed bridge and how answers find their callbacks.
 * A call such as Login names a function and brings a callback; InvokCallback later delivers an
 * answer by that name. SDKBridge and AndroidBridge keep the callback for later answers, while
 * NormalBridge answers during the call and keeps nothing. AndroidBridge also sends the call to
 * Java, where the recorder shows it.
 */
#include <gtest/gtest.h>

#include "SdkFixture.h"
#include "platform/base/Errors.h"
#include "platform/engine/native/JavaBridge.h"
#include "sdk/AndroidBridge.h"
#include "sdk/NormalBridge.h"
#include "sdk/SDKManager.h"

using Engine::JavaCall;
using Engine::JavaCallRecorder;

namespace {

using Answers = std::vector<std::optional<std::string>>;

class SDKBridgeTest : public KXTest::SdkFixture {};

const std::string Activity = std::string(Engine::JavaClass::PlayerClassName) + ".currentActivity";

} // namespace

TEST_F(SDKBridgeTest, InstanceIsOneManager) {
    EXPECT_EQ(&SDKManager::Instance(), &SDKManager::Instance());
}

TEST_F(SDKBridgeTest, ManagerWithoutBridgeDoesNothing) {
    Answers answers;
    // An empty installer leaves the manager without a bridge, and the calls below must then be
    // ignored rather than fail.
    sdk().InitBridge({});
    sdk().Login("x", Collect(answers));
    sdk().RegisterCallBack("Login", Collect(answers));
    sdk().InvokCallback("Login", "y");
    EXPECT_TRUE(answers.empty());
}

TEST_F(SDKBridgeTest, LaterCallbackReplacesEarlierOneAndStays) {
    Install(std::make_shared<SDKBridge>());
    Answers first;
    Answers second;
    sdk().Login("a", Collect(first));
    sdk().Login("b", Collect(second));
    sdk().InvokCallback("Login", "ok");
    // An answer does not use up the callback: the second one reaches it too.
    sdk().InvokCallback("Login", "again");
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (Answers{"ok", "again"}));
}

TEST_F(SDKBridgeTest, AnswersWithoutCallbackAreDropped) {
    Install(std::make_shared<SDKBridge>());
    Answers answers;
    sdk().InvokCallback("Pay", "nobody");
    // Invoking an empty std::function would throw, so an empty callback has to count as none.
    sdk().RegisterCallBack("Pay", {});
    sdk().InvokCallback("Pay", "still nobody");
    sdk().RegisterCallBack("Logout", Collect(answers));
    sdk().InvokCallback("Pay", "not for Logout");
    EXPECT_TRUE(answers.empty());
}

TEST_F(SDKBridgeTest, CallbackMayReplaceItselfWhileAnswering) {
    Install(std::make_shared<SDKBridge>());
    Answers later;
    int calls = 0;
    // Registering here replaces the stored function while it is still running. The running one
    // must finish undisturbed, and the next answer must go to the new one: "1" raises calls, "2"
    // lands in later.
    sdk().RegisterCallBack("LoginFromBox", [&](const std::optional<std::string>&) {
        ++calls;
        sdk().RegisterCallBack("LoginFromBox", Collect(later));
    });
    sdk().InvokCallback("LoginFromBox", "1");
    sdk().InvokCallback("LoginFromBox", "2");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(later, (Answers{"2"}));
}

TEST_F(SDKBridgeTest, NormalBridgeAnswersAtOnceFromFixedTexts) {
    Install(std::make_shared<NormalBridge>());
    struct Case {
        // A pointer to member lets one loop run the same check over methods that share this
        // signature.
        void (SDKManager::*call)(const std::string&, const SDKCallback&);
        std::string answer;
    };
    const std::vector<Case> cases = {
        {&SDKManager::SelectRole, "{\"Error\":0,\"Msg\":\"\"}"},
        {&SDKManager::SDKInit, ""},
        {&SDKManager::Login, ""},
        {&SDKManager::CreateRole, ""},
        {&SDKManager::Logout, ""},
        {&SDKManager::Pay, ""},
    };
    for (const auto& c : cases) {
        Answers answers;
        (sdk().*c.call)("payload", Collect(answers));
        // Equality with a one-element list demands exactly one answer, already there when the call
        // returns. An empty text still counts as an answer.
        EXPECT_EQ(answers, (Answers{c.answer}));
    }
    // Nothing was stored, and nothing went to Java.
    Answers late;
    sdk().RegisterCallBack("Login", Collect(late));
    sdk().InvokCallback("Login", "late");
    sdk().CallNavive("Report", "{}");
    EXPECT_TRUE(late.empty());
    EXPECT_TRUE(JavaCallRecorder::Calls().empty());
}

TEST_F(SDKBridgeTest, AndroidBridgeStoresCallbackAndCallsNativeCall) {
    Install(std::make_shared<AndroidBridge>());
    Answers answers;
    sdk().SDKInit("", Collect(answers));
    // A call without a callback must still reach Java.
    sdk().Pay("{\"id\":7}", {});
    sdk().CallNavive("Report", "{\"eventType\":\"x\"}");
    EXPECT_TRUE(answers.empty());
    // Each call goes to the same NativeCall method, with the function name first and the payload
    // unchanged after it. Only the InvokCallback below brings an answer.
    EXPECT_EQ(JavaCallRecorder::Calls(), (std::vector<JavaCall>{
                                             {Activity, "NativeCall", {"SDKInit", ""}},
                                             {Activity, "NativeCall", {"Pay", "{\"id\":7}"}},
                                             {Activity, "NativeCall", {"Report", "{\"eventType\":\"x\"}"}},
                                         }));
    sdk().InvokCallback("SDKInit", "answer");
    EXPECT_EQ(answers, (Answers{"answer"}));
}

TEST_F(SDKBridgeTest, AndroidBridgeBeforeInitFailsCleanly) {
    // This bridge is used directly, without InitBridge. The exception has to come before any Java
    // call is recorded.
    AndroidBridge bridge;
    EXPECT_THROW(bridge.CallNavive("Login", "", {}), Base::InvalidOperationException);
    EXPECT_TRUE(JavaCallRecorder::Calls().empty());
}
