/*
 * Checks how a JSON envelope sent to the object "SDKManager" reaches the callback of the function
 * it names. The fixture installs an SDKBridge and runs Init; a test then registers a collecting
 * callback through Login or RegisterCallBack, and Answer sends an envelope and steps a frame
 * before the collected answers are compared. The answers are optional strings, so missing data and
 * empty data stay apart.
 */
#include <gtest/gtest.h>

#include "SdkFixture.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/native/NativeMessages.h"
#include "sdk/SDKBridge.h"
#include "sdk/SDKMessage.h"

using Engine::NativeMessages;

namespace {

using Answers = std::vector<std::optional<std::string>>;

class SDKMessageTest : public KXTest::SdkFixture {
protected:
    SDKMessageTest() {
        Install(std::make_shared<SDKBridge>());
        sdk().Init();
    }

    // As the native side answers: a message to "SDKManager", method "CallGame", delivered on a frame.
    void Answer(const std::string& envelope) {
        NativeMessages::Send("SDKManager", "CallGame", envelope);
        Step();
    }
};

} // namespace

TEST_F(SDKMessageTest, InitMakesSurvivingReceiverObject) {
    auto* go = Engine::GameObject::Find("SDKManager");
    ASSERT_NE(go, nullptr);
    ASSERT_NE(go->GetComponent<SDKMessage>(), nullptr);
    EXPECT_EQ(go->GetComponent<SDKMessage>()->sdkManager, &sdk());
    // Living in the persistent scene, not the active one, is what lets the receiver outlast a
    // scene load.
    EXPECT_EQ(go->scene(), &Engine::Runtime::Instance().persistentScene());
}

// Data is itself a string, so the callback gets its unescaped text. The key names match in any
// case ("funcname", "DATA"), and the second box answer shows that a callback stays registered
// after its first use.
TEST_F(SDKMessageTest, EnvelopeReachesCallbackOfItsFunction) {
    Answers login;
    Answers box;
    sdk().Login("", Collect(login));
    sdk().RegisterCallBack("LoginFromBox", Collect(box));
    Answer(R"({"FuncName":"Login","Data":"{\"uid\":\"7\"}"})");
    Answer(R"({"funcname":"LoginFromBox","DATA":"{\"ErrorCode\":0}"})");
    Answer(R"({"FuncName":"LoginFromBox","Data":"second"})");
    EXPECT_EQ(login, (Answers{R"({"uid":"7"})"}));
    EXPECT_EQ(box, (Answers{R"({"ErrorCode":0})", "second"}));
}

TEST_F(SDKMessageTest, DeliveryWaitsForTheFrame) {
    Answers answers;
    sdk().Login("", Collect(answers));
    NativeMessages::Send("SDKManager", "CallGame", R"({"FuncName":"Login","Data":""})");
    EXPECT_TRUE(answers.empty());
    Step();
    EXPECT_EQ(answers, (Answers{""}));
}

TEST_F(SDKMessageTest, EnvelopeEdgesReachCallbackAsTheyAre) {
    struct Case {
        std::string envelope;
        Answers expected;
    };
    // An expected {} means that no callback ran, while {std::nullopt} means that it ran once
    // without data.
    const std::vector<Case> cases = {
        {R"({"FuncName":"Login"})", {std::nullopt}},
        {R"({"FuncName":"Login","Data":null})", {std::nullopt}},
        {R"({"FuncName":"Login","Data":"","Extra":[1,2]})", {""}},
        {R"({"FuncName":"Other","Data":"x"})", {}},
        {R"({"Data":"x"})", {}},
    };
    for (const auto& c : cases) {
        Answers answers;
        sdk().Login("", Collect(answers));
        Answer(c.envelope);
        EXPECT_EQ(answers, c.expected) << c.envelope;
    }
}

TEST_F(SDKMessageTest, BadEnvelopeIsCleanErrorThatChangesNothing) {
    Answers answers;
    sdk().Login("", Collect(answers));
    sdk().Infos["deviceID"] = "d";
    auto* receiver = Engine::GameObject::Find("SDKManager")->GetComponent<SDKMessage>();
    // Called directly, the receiver throws; delivered as a message, the same text must leave
    // exactly one exception in the log and not escape from Step. The log is cleared each round so
    // that the count covers one envelope.
    for (const std::string bad : {"not json", "", "[1]", "\"Login\"", R"({"FuncName":5,"Data":"x"})",
                                  R"({"FuncName":"Login","Data":{"a":1}})", R"({"FuncName":"Login",)"}) {
        EXPECT_THROW(receiver->CallGame(bad), Base::FormatException) << bad;
        log().Clear();
        Answer(bad);
        EXPECT_EQ(log().Messages(Engine::LogType::Exception).size(), 1u) << bad;
    }
    // What follows a NUL is not cut off: the text is not one JSON value.
    using namespace std::string_literals;
    // The s suffix keeps the literal's full length. Without it the string would end at the NUL,
    // leaving a valid Login envelope that does not throw.
    EXPECT_THROW(receiver->CallGame("{\"FuncName\":\"Login\",\"Data\":\"x\"}\0{\"b\":2}"s), Base::FormatException);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(sdk().Infos, (std::map<std::string, std::string>{{"deviceID", "d"}}));
    // The receiver still works afterwards.
    Answer(R"({"FuncName":"Login","Data":"ok"})");
    EXPECT_EQ(answers, (Answers{"ok"}));
}

TEST_F(SDKMessageTest, MessageToMissingObjectOrMethodIsWarned) {
    NativeMessages::Send("Nobody", "CallGame", "{}");
    NativeMessages::Send("SDKManager", "CallSomethingElse", "{}");
    // One frame delivers both messages, and the warnings are expected in the order of sending.
    Step();
    const auto warnings = log().Messages(Engine::LogType::Warning);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("Nobody"), std::string::npos);
    EXPECT_NE(warnings[1].find("CallSomethingElse"), std::string::npos);
}

// Init is not run again after the load, so the answer can only arrive through a receiver that was
// kept.
TEST_F(SDKMessageTest, ReceiverSurvivesSceneLoad) {
    Engine::Runtime::Instance().RegisterScene("Next", [](Engine::Scene&) {});
    Engine::Runtime::Instance().LoadScene("Next");
    Step();
    Answers answers;
    sdk().Login("", Collect(answers));
    Answer(R"({"FuncName":"Login","Data":"after"})");
    EXPECT_EQ(answers, (Answers{"after"}));
}
