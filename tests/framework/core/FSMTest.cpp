/*
 * Drives a state machine with two small states that write each callback into a journal held by
 * their owner. A test moves the machine, then takes the journal and compares it, which checks both
 * which callbacks ran and in what order. States get their id and owner when they are added, and
 * the callbacks rely on that owner.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/FSM.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::LogType;

namespace {

struct Hero {
    std::vector<std::string> journal;
};

// Turns each callback into a journal line such as "enter idle". The subclasses differ in type and
// name alone.
class Named : public BaseState<Hero> {
public:
    explicit Named(std::string stateName) : name(std::move(stateName)) {}
    void OnEnter() override { Write("enter"); }
    void OnUpdate(float deltaTime) override { Write("update " + std::to_string(deltaTime)); }
    void OnFixedUpdate() override { Write("fixed"); }
    void OnExit() override { Write("exit"); }
    void Dispose() override { Write("dispose"); }

    std::string name;

private:
    // Needs the owner that AddState hands over, so a callback on a state that was not added has
    // nowhere to write.
    void Write(const std::string& what) { Behaviour()->journal.push_back(what + " " + name); }
};

class Idle : public Named {
public:
    Idle() : Named("idle") {}
};
class Running : public Named {
public:
    Running() : Named("running") {}
};

class FSMTest : public KXTest::EngineFixture {
protected:
    FSMTest() {
        fsm.AddState<Idle>(1);
        fsm.AddState<Running>(2);
    }
    // Returns the lines so far and leaves the journal empty, so each check sees just what happened
    // since the last one. Some tests call it merely to discard the setup lines.
    std::vector<std::string> Journal() { return std::exchange(hero.journal, {}); }

    // Must stay above the machine, which takes its address and is destroyed before it.
    Hero hero;
    FSM<Hero> fsm{&hero};
};

using Strings = std::vector<std::string>;

TEST_F(FSMTest, AddedStatesKnowTheirIdAndOwner) {
    Running* run = fsm.GetState<Running>(2);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->StateType(), 2);
    EXPECT_EQ(run->Behaviour(), &hero);
    // Id 2 exists but holds another type: a mismatch gives null, as an unknown id does, and logs
    // nothing.
    EXPECT_EQ(fsm.GetState<Idle>(2), nullptr);
    EXPECT_EQ(fsm.GetState<Running>(9), nullptr);
    EXPECT_TRUE(log().Lines().empty());
}

TEST_F(FSMTest, ADuplicateIdIsReportedAndTheFirstStateStays) {
    auto second = std::make_shared<Running>();
    // Both ways of adding are tried, with a ready-made state and with one the machine creates;
    // each logs its own error.
    fsm.AddState<Running>(1, second);
    fsm.AddState<Running>(1);
    EXPECT_EQ(log().Messages(LogType::Error),
              (Strings{"Default:已经存在相同状态  1", "Default:已经存在相同状态  1"}));
    EXPECT_NE(fsm.GetState<Idle>(1), nullptr);
    // The turned-away state was told its id and owner all the same.
    EXPECT_EQ(second->StateType(), 1);
    EXPECT_EQ(second->Behaviour(), &hero);
}

TEST_F(FSMTest, TransitionLeavesTheCurrentStateAndEntersTheNewOne) {
    // With no current state there is nothing to leave, so the first move enters without an exit
    // line.
    fsm.Transition(1);
    EXPECT_EQ(Journal(), Strings{"enter idle"});
    fsm.Transition(2);
    EXPECT_EQ(Journal(), (Strings{"exit idle", "enter running"}));
    EXPECT_EQ(fsm.curState, fsm.GetState<Running>(2));
}

TEST_F(FSMTest, TransitionToTheCurrentStateDoesNothingButPlayReentersIt) {
    fsm.Play(1);
    EXPECT_EQ(Journal(), Strings{"enter idle"});
    fsm.Transition(1);
    EXPECT_TRUE(Journal().empty());
    // Unlike Transition, Play does not stop when the state is already current: it exits and enters
    // it again.
    fsm.Play(1);
    EXPECT_EQ(Journal(), (Strings{"exit idle", "enter idle"}));
}

TEST_F(FSMTest, AnUnknownIdIsReportedAndTheCurrentStateStays) {
    fsm.Transition(1);
    Journal();
    fsm.Transition(7);
    fsm.Play(-3);
    EXPECT_TRUE(Journal().empty());
    EXPECT_EQ(fsm.curState, fsm.GetState<Idle>(1));
    EXPECT_EQ(log().Messages(LogType::Error), (Strings{"Default:状态不存在 7", "Default:状态不存在 -3"}));
}

TEST_F(FSMTest, TicksReachOnlyTheCurrentState) {
    // Ticking before any state is current must be harmless.
    fsm.OnUpdate(0.5f);
    fsm.OnFixedUpdate();
    EXPECT_TRUE(Journal().empty());
    fsm.Transition(2);
    Journal();
    // Ticks through the interface, as a caller that knows nothing of the owner type would.
    IUpdate& ticked = fsm;
    ticked.OnUpdate(0.5f);
    fsm.OnFixedUpdate();
    EXPECT_EQ(Journal(), (Strings{"update 0.500000 running", "fixed running"}));
}

TEST_F(FSMTest, DisposeTellsEveryStateWithoutExitingAndClearsTheCurrentOne) {
    fsm.Transition(2);
    Journal();
    fsm.Dispose();
    EXPECT_EQ(Journal(), (Strings{"dispose idle", "dispose running"}));
    EXPECT_EQ(fsm.curState, nullptr);
    // Dispose keeps the states registered, so the machine can enter one again afterwards.
    EXPECT_EQ(fsm.states.size(), 2u);
    fsm.Transition(2);
    EXPECT_EQ(Journal(), Strings{"enter running"}) << "no current state is left to exit";
}

} // namespace
