/*
 * Checks which behaviours are told when the application gains or loses focus. Each probe adds its
 * object's name and the new state to the shared gFocus list, which the fixture clears before each
 * test.
 */
#include <string>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

std::vector<std::string> gFocus;

class FocusProbe : public Behaviour {
public:
    void OnApplicationFocus(bool hasFocus) override {
        gFocus.push_back(gameObject()->name() + (hasFocus ? ":in" : ":out"));
    }
};

class ApplicationFocusTest : public KXTest::EngineFixture {
protected:
    ApplicationFocusTest() { gFocus.clear(); }
};

} // namespace

TEST_F(ApplicationFocusTest, ActiveEnabledBehavioursHearFocusChangesOnce) {
    GameObject::Create("a")->AddComponent<FocusProbe>();
    GameObject::Create("off")->AddComponent<FocusProbe>()->gameObject()->SetActive(false);
    GameObject::Create("disabled")->AddComponent<FocusProbe>()->SetEnabled(false);
    auto* kept = GameObject::Create("kept");
    kept->AddComponent<FocusProbe>();
    Object::DontDestroyOnLoad(kept);

    EXPECT_TRUE(Runtime::Instance().applicationFocused());
    // The application starts focused, so this is no change and nobody is told.
    Runtime::Instance().SetApplicationFocus(true);
    EXPECT_TRUE(gFocus.empty());
    Runtime::Instance().SetApplicationFocus(false);
    // Repeating the state must not notify again; the expected list holds one ":out" for each
    // probe.
    Runtime::Instance().SetApplicationFocus(false);
    EXPECT_FALSE(Runtime::Instance().applicationFocused());
    Runtime::Instance().SetApplicationFocus(true);
    EXPECT_EQ(gFocus, (std::vector<std::string>{"a:out", "kept:out", "a:in", "kept:in"}));
}
