/*
 * Drives a Timer through frames of chosen length and compares the callbacks that ran, by name and
 * order, with the expected ones. The fixture hooks its timer to the update phase, so one Step is
 * one tick; callbacks made by Record append to `fired`, which Fired empties, so a check covers the
 * ticks since the last one. Within a tick the one-shots run first, from a heap ordered by due
 * time, then the repeating entries, from a list served back to front. Entries are pooled:
 * cancelling only marks one, and a later tick recycles it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Timer.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/time/Time.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::LogType;

namespace {

// The game's loop: the timer is ticked from the update phase of every frame with the frame time.
class TimerTest : public KXTest::EngineFixture {
protected:
    TimerTest() {
        Engine::Runtime::Instance().AddFrameHook(Engine::FramePhase::Update,
                                                 [this] { timer.OnUpdate(Engine::Time::deltaTime()); });
    }

    Timer::Action Record(std::string name) {
        return [this, name] { fired.push_back(name); };
    }
    std::vector<std::string> Fired() { return std::exchange(fired, {}); }

    // The tick numbers (from 1) at which `name` fired during `ticks` ticks of `frameTime`.
    std::vector<int> TicksFiring(const std::string& name, int ticks, float frameTime = 0.1f) {
        // Fired empties the whole list at each step, so calls made under other names are lost to
        // later checks. Ticks count from the call of this method, not from the start of the test.
        std::vector<int> at;
        for (int tick = 1; tick <= ticks; ++tick) {
            Step(frameTime);
            for (const auto& f : Fired())
                if (f == name) at.push_back(tick);
        }
        return at;
    }

    Timer timer;
    std::vector<std::string> fired;
};

using Strings = std::vector<std::string>;
using Ticks = std::vector<int>;

TEST_F(TimerTest, OneShotWithoutDelayFiresOnTheNextTickEvenOfZeroLength) {
    timer.Once(0, Record("zero"));
    timer.Once(-3, Record("negative"));
    EXPECT_TRUE(fired.empty());
    Step(0);
    // The due time is not clamped: a delay of -3 sorts ahead of one of 0, though it was registered
    // later.
    EXPECT_EQ(Fired(), (Strings{"negative", "zero"}));
    StepFrames(3);
    EXPECT_TRUE(fired.empty());
}

TEST_F(TimerTest, OneShotWithANaNDelayFiresOnTheNextTickAndBlocksNoOther) {
    timer.Once(0.2f, Record("later"));
    timer.Once(std::numeric_limits<float>::infinity(), Record("never"));
    // NaN compares false with every number, so a plain due-time comparison could neither order it
    // nor find it due, and it might hold back the entries behind it in the heap.
    timer.Once(std::numeric_limits<float>::quiet_NaN(), Record("nan"));
    timer.Once(0.1f, Record("soon"));
    Step(0.1f);
    EXPECT_EQ(Fired(), (Strings{"nan", "soon"}));
    StepFrames(5, 0.1f);
    EXPECT_EQ(Fired(), Strings{"later"});
}

TEST_F(TimerTest, OneShotFiresOnTheFirstTickAtOrPastItsDueTime) {
    timer.Once(0.5f, Record("half"));
    // 0.25 and 0.5 are exact in binary, so the second step lands on the due time itself and tells
    // "at or past" from "past".
    Step(0.25f);
    EXPECT_TRUE(fired.empty());
    Step(0.25f);
    EXPECT_EQ(Fired(), Strings{"half"});
}

TEST_F(TimerTest, OneShotsDueTogetherFireByDueTimeAndTiesInHeapOrder) {
    timer.Once(0.3f, Record("c"));
    timer.Once(0.1f, Record("a"));
    timer.Once(0.2f, Record("b"));
    Step(1);
    EXPECT_EQ(Fired(), (Strings{"a", "b", "c"}));

    for (const char* name : {"A", "B", "C", "D"})
        timer.Once(1, Record(name));
    Step(1);
    // All four are due at 2. In a heap stored as A B C D, taking A moves the last entry, D, to the
    // root; ties swap nothing, so D goes next, then C, then B.
    EXPECT_EQ(Fired(), (Strings{"A", "D", "C", "B"}));
}

TEST_F(TimerTest, OneShotRegisteredByAOneShotWithoutDelayFiresInTheSameTick) {
    timer.Once(0, [this] {
        fired.push_back("outer");
        timer.Once(0, Record("now"));
        timer.Once(0.5f, Record("later"));
    });
    Step(0.1f);
    EXPECT_EQ(Fired(), (Strings{"outer", "now"}));
    EXPECT_EQ(TicksFiring("later", 6), Ticks{5});
}

TEST_F(TimerTest, RepeatingEntryRegisteredByACallbackIsServedFromWhenItsListPassAllows) {
    // Registered during the one-shot phase: served in the loop phase of the same tick.
    timer.Once(0, [this] { timer.Frame(Record("from once")); });
    // Registered during the loop phase: lands behind the entries being served, so from the next tick.
    bool added = false;
    timer.Frame([this, &added] {
        if (!std::exchange(added, true)) timer.Frame(Record("from loop"));
    });
    Step();
    EXPECT_EQ(Fired(), Strings{"from once"});
    Step();
    EXPECT_EQ(Fired(), (Strings{"from loop", "from once"}));
}

TEST_F(TimerTest, RepeatingEntriesAreServedNewestFirst) {
    timer.Frame(Record("old"));
    timer.Invoke(Record("middle"));
    timer.Frame(Record("new"));
    Step();
    EXPECT_EQ(Fired(), (Strings{"new", "middle", "old"}));
}

TEST_F(TimerTest, FrameFiresEveryNTicksFromTickNPlusOne) {
    const struct {
        int frameCount;
        Ticks firing;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {-2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {3, {4, 7, 10}},
    };
    for (const auto& c : cases) {
        Timer own;
        Engine::Runtime::Instance().AddFrameHook(Engine::FramePhase::Update, [&own] { own.OnUpdate(0.1f); });
        own.Frame(Record("f"), c.frameCount);
        // With a frameCount of 3 the counter reads 1, 2, 3 after ticks 1 to 3; tick 4 finds it
        // full, fires and leaves it at 1, so ticks 5 and 6 bring it back to 3 and tick 7 fires.
        EXPECT_EQ(TicksFiring("f", 10), c.firing) << "frameCount " << c.frameCount;
        // The hook refers to `own`, so it must be gone before `own` leaves scope, or the next
        // frame would tick a dead timer.
        Engine::Runtime::Reset();
    }
}

TEST_F(TimerTest, InvokeRunsOnRealTimeFromTheEndOfTheLastCallWithoutCatchUp) {
    // The first call comes on the first tick, at 0.5 s, without waiting out the period; the next
    // are due at 2.5 s and 4.5 s, which are ticks 5 and 9.
    timer.Invoke(Record("i"), 2.0f);
    // Real time moves with each frame; 0.5 s frames.
    EXPECT_EQ(TicksFiring("i", 9, 0.5f), (Ticks{1, 5, 9}));

    // Ten missed periods give one call, then the period starts again.
    clock().Advance(20);
    EXPECT_EQ(TicksFiring("i", 5, 0.5f), (Ticks{1, 5}));
}

TEST_F(TimerTest, InvokeMeasuresThePeriodFromWhenTheCallReturned) {
    timer.Invoke(
        [this] {
            fired.push_back("slow");
            // Counted from the start of the call, the next one would be due at 2.5 s and would
            // come on tick 2 already.
            clock().Advance(1.5);
        },
        2.0f);
    // Called at 0.5 s, returns at 2.0 s real time: next due at 4.0 s, reached at tick 5 (5 × 0.5 + 1.5).
    EXPECT_EQ(TicksFiring("slow", 5, 0.5f), (Ticks{1, 5}));
}

TEST_F(TimerTest, InvokeIgnoresFrameTimeAndTimeScale) {
    Engine::Time::SetTimeScale(0);
    timer.Invoke(Record("i"), 1.0f);
    // The period is measured on the real clock, which a time scale of 0 does not stop: called at
    // 0.5 s, then due at 1.5 s and 2.5 s.
    EXPECT_EQ(TicksFiring("i", 5, 0.5f), (Ticks{1, 3, 5}));
}

TEST_F(TimerTest, NotPlayingFreezesEveryKindOfEntry) {
    timer.Once(0.5f, Record("once"));
    timer.Frame(Record("frame"), 2);
    timer.Invoke(Record("invoke"), 1.0f);
    Step(0.1f);
    EXPECT_EQ(Fired(), Strings{"invoke"});

    timer.SetPlaying(false);
    EXPECT_FALSE(timer.Playing());
    StepFrames(10, 1.0f);
    EXPECT_TRUE(fired.empty());

    timer.SetPlaying(true);
    // The timer's clock stood at 0.1 s and the frame counter at 1; the real-time entry is overdue once.
    Step(0.1f);
    EXPECT_EQ(Fired(), Strings{"invoke"});
    Step(0.1f);
    EXPECT_EQ(Fired(), Strings{"frame"});
    Step(0.1f);
    EXPECT_TRUE(fired.empty());
    Step(0.2f);
    // The timer's clock has gone 0.2, 0.3, 0.4 and now 0.6, past the one-shot's 0.5; the ten
    // seconds spent stopped did not count. The frame counter was full again after the tick before.
    EXPECT_EQ(Fired(), (Strings{"once", "frame"}));
}

TEST_F(TimerTest, ThrowingCallbackIsLoggedAndTheOthersOfTheTickStillRun) {
    timer.Once(0, [] { throw Base::InvalidOperationException("once failed"); });
    timer.Once(0, Record("once after"));
    timer.Frame(Record("old frame"));
    // Both throwing callbacks run before their neighbours, one as the first of two tied one-shots,
    // the other as the newest of the list, so the names recorded prove that each pass went on
    // after the exception.
    timer.Frame([] { throw std::runtime_error("frame failed"); });
    Step();
    EXPECT_EQ(Fired(), (Strings{"once after", "old frame"}));
    EXPECT_EQ(log().Messages(LogType::Error),
              (Strings{"InvalidOperationException: once failed", "std::runtime_error: frame failed"}));
}

TEST_F(TimerTest, ThrowingRepeatingCallbackStaysDueUntilItReturns) {
    int calls = 0;
    timer.Frame(
        [&calls] {
            if (++calls < 3) throw std::runtime_error("not yet");
        },
        5);
    StepFrames(5);
    EXPECT_EQ(calls, 0);
    Step();
    Step();
    Step();
    // Due at tick 6; it threw at 6 and 7, returned at 8, so the period starts again from there.
    EXPECT_EQ(calls, 3);
    // The counter restarts only when the callback returns, at tick 8; ticks 9 to 12 fill it to 5
    // and tick 13 calls again.
    StepFrames(4);
    EXPECT_EQ(calls, 3);
    Step();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(log().Messages(LogType::Error).size(), 2u);

    int invoked = 0;
    timer.Invoke(
        [&invoked] {
            if (++invoked < 3) throw std::runtime_error("not yet");
        },
        100.0f);
    StepFrames(5);
    EXPECT_EQ(invoked, 3);
}

TEST_F(TimerTest, CancelledOneShotNeverRunsAndOtherIdsAreIgnored) {
    const int a = timer.Once(0.2f, Record("a"));
    const int b = timer.Once(0.2f, Record("b"));
    const int loop = timer.Frame(Record("loop"), 100);
    timer.RemoveOnce(a);
    // Each removal acts only on its own kind: the id of `loop` given to RemoveOnce, and that of
    // `b` given to RemoveLoop, leave both entries running.
    timer.RemoveOnce(loop);
    timer.RemoveOnce(9999);
    timer.RemoveLoop(b);
    StepFrames(2, 0.1f);
    EXPECT_EQ(Fired(), Strings{"b"});
    timer.RemoveOnce(b);
    ASSERT_EQ(timer.loopEvents().size(), 1u);
    EXPECT_TRUE(timer.loopEvents()[0]->alive);
}

TEST_F(TimerTest, RemovingTheOneShotBeingCalledChangesNothing) {
    int id = 0;
    id = timer.Once(0, [this, &id] {
        timer.RemoveOnce(id);
        fired.push_back("ran");
    });
    Step();
    EXPECT_EQ(Fired(), Strings{"ran"});
}

TEST_F(TimerTest, CancelledEntriesStayStoredUntilATickRecyclesThem) {
    // Park one entry in the pool, so the pool's next entry is a known object.
    const int parked = timer.Frame({});
    TimerEvent* entry = timer.loopEvents()[0];
    timer.RemoveLoop(parked);
    EXPECT_EQ(timer.loopEvents().size(), 1u);
    EXPECT_FALSE(entry->alive);
    EXPECT_EQ(entry->id, parked);
    Step();
    EXPECT_TRUE(timer.loopEvents().empty());

    // The cancelled one-shot keeps that entry in the heap until its due time...
    const int once = timer.Once(1.0f, Record("cancelled"));
    timer.RemoveOnce(once);
    // Unlike a cancelled repeating entry, which keeps its id, a cancelled one-shot gets -1 and
    // loses its callback at once, although the entry itself stays in the heap.
    EXPECT_EQ(entry->id, -1);
    EXPECT_FALSE(entry->alive);
    EXPECT_FALSE(entry->action);
    timer.Frame({});
    EXPECT_NE(timer.loopEvents()[0], entry);

    // ...and only then gives it back, reset.
    Step(1.0f);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(entry->type, TimerEvent::TimerType::None);
    EXPECT_EQ(entry->id, 0);
    timer.Frame({});
    EXPECT_EQ(timer.loopEvents()[1], entry);
}

TEST_F(TimerTest, RemoveLoopFromACallbackRecyclesLowerEntriesNowAndHigherOnesNextTick) {
    const int lower = timer.Frame(Record("lower"));
    int higher = 0;
    timer.Frame([this, lower, &higher] {
        fired.push_back("middle");
        timer.RemoveLoop(lower);
        timer.RemoveLoop(higher);
    });
    higher = timer.Frame(Record("higher"));
    Step();
    EXPECT_EQ(Fired(), (Strings{"higher", "middle"}));
    // The list is served from index 2 down. The middle callback, at 1, cancels 0, which the pass
    // has yet to reach and recycles, and 2, which it has already passed, so that one stays until
    // the next tick.
    EXPECT_EQ(timer.loopEvents().size(), 2u);
    Step();
    EXPECT_EQ(Fired(), Strings{"middle"});
    EXPECT_EQ(timer.loopEvents().size(), 1u);
}

TEST_F(TimerTest, RepeatingEntryCancellingItselfFinishesItsCallSafely) {
    int id = 0;
    auto owned = std::make_shared<std::string>("still here");
    id = timer.Frame([this, &id, owned] {
        timer.RemoveLoop(id);
        fired.push_back(*owned);
    });
    // From here the callback owns the string alone, so reading it after RemoveLoop works only if
    // cancelling leaves a running callback intact.
    owned.reset();
    Step();
    Step();
    EXPECT_EQ(Fired(), Strings{"still here"});
    EXPECT_TRUE(timer.loopEvents().empty());
}

TEST_F(TimerTest, CallbacksCancellingAndAddingDuringAPassKeepTheOrderAndDropCancelledCallbacksThatTick) {
    // Entries a, b, c (served c, b, a); b may act on its first call, a on each call (numbered from 1).
    using Act = std::function<void(Timer&, const std::vector<int>&)>;
    using ActNumbered = std::function<void(Timer&, const std::vector<int>&, int)>;
    const struct {
        const char* what;
        Act byB;
        ActNumbered byA;
        std::vector<Strings> firing;
        bool bDropped;
    } cases[] = {
        {"b cancels itself", [](Timer& t, const std::vector<int>& ids) { t.RemoveLoop(ids[1]); }, {},
         {{"c", "b", "a"}, {"c", "a"}, {"c", "a"}}, true},
        {"b cancels a (not served yet) and c (served)",
         [](Timer& t, const std::vector<int>& ids) {
             t.RemoveLoop(ids[0]);
             t.RemoveLoop(ids[2]);
         },
         {}, {{"c", "b"}, {"b"}, {"b"}}, false},
        {"b cancels itself and adds d",
         [this](Timer& t, const std::vector<int>& ids) {
             t.RemoveLoop(ids[1]);
             t.Frame(Record("d"));
         },
         {}, {{"c", "b", "a"}, {"d", "c", "a"}, {"d", "c", "a"}}, true},
        {"b and a cancel themselves", [](Timer& t, const std::vector<int>& ids) { t.RemoveLoop(ids[1]); },
         [](Timer& t, const std::vector<int>& ids, int call) {
             if (call == 1) t.RemoveLoop(ids[0]);
         },
         {{"c", "b", "a"}, {"c"}, {"c"}}, true},
        // The inner tick recycles b, and d is handed b's entry while the outer pass still runs.
        {"b cancels itself, a ticks inside its call, and a's inner call adds d",
         [](Timer& t, const std::vector<int>& ids) { t.RemoveLoop(ids[1]); },
         [this](Timer& t, const std::vector<int>&, int call) {
             // The inner tick serves c, passes over the cancelled b and calls a a second time, so
             // the first tick reads c, b, a, c, a. That second call adds d, which is first served
             // in tick 2.
             if (call == 1) t.OnUpdate(0);
             if (call == 2) t.Frame(Record("d"));
         },
         {{"c", "b", "a", "c", "a"}, {"d", "c", "a"}, {"d", "c", "a"}}, true},
    };
    for (const auto& c : cases) {
        Timer own;
        std::vector<int> ids;
        bool bFirst = true;
        int aCalls = 0;
        auto held = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = held;
        ids.push_back(own.Frame([this, &own, &ids, &aCalls, &c] {
            fired.push_back("a");
            if (c.byA) c.byA(own, ids, ++aCalls);
        }));
        ids.push_back(own.Frame([this, &own, &ids, &bFirst, &c, held] {
            fired.push_back("b");
            if (std::exchange(bFirst, false) && c.byB) c.byB(own, ids);
        }));
        ids.push_back(own.Frame(Record("c")));
        // Leaves b's callback as the only owner, so `watch` expires only once that callback is
        // destroyed.
        held.reset();
        for (std::size_t tick = 0; tick < c.firing.size(); ++tick) {
            own.OnUpdate(0.1f);
            EXPECT_EQ(Fired(), c.firing[tick]) << c.what << ", tick " << tick + 1;
            // A callback that cancelled itself is dropped by the end of the tick in which it did.
            if (tick == 0) {
                EXPECT_EQ(watch.expired(), c.bDropped) << c.what;
            }
        }
    }
}

TEST_F(TimerTest, CallbackAddingManyEntriesKeepsItsOwnStateWhileItRuns) {
    // The adds outgrow any spare room; the callback's own state is used after them.
    timer.Frame([this, calls = 0]() mutable {
        // `calls` lives inside the callback object, so the count would be lost, or read from freed
        // memory, if growth of the list moved the object being run.
        if (calls == 0)
            for (int i = 0; i < 1000; ++i)
                timer.Frame(Record("added"), 1000);
        ++calls;
        fired.push_back("call " + std::to_string(calls));
    });
    Step();
    EXPECT_EQ(Fired(), Strings{"call 1"});
    Step();
    EXPECT_EQ(Fired(), Strings{"call 2"});
    EXPECT_EQ(timer.loopEvents().size(), 1001u);
}

TEST_F(TimerTest, CallbackCancelledInATickItRunsItselfLivesUntilItsOuterCallReturns) {
    int id = 0;
    int calls = 0;
    auto owned = std::make_shared<std::string>("still here");
    const std::weak_ptr<std::string> watch = owned;
    id = timer.Frame([this, &id, &calls, owned] {
        if (++calls == 1) {
            // The inner tick calls this same callback again, with `calls` at 2, and that call
            // cancels the entry. The line after still reads the captured string, so neither tick
            // may destroy the callback before the outer call returns.
            timer.OnUpdate(0);
            fired.push_back("outer " + *owned);
        } else {
            timer.RemoveLoop(id);
            fired.push_back("inner " + *owned);
        }
    });
    owned.reset();
    Step();
    EXPECT_EQ(Fired(), (Strings{"inner still here", "outer still here"}));
    EXPECT_TRUE(watch.expired());
    Step();
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(timer.loopEvents().empty());
}

TEST_F(TimerTest, EntriesWithoutCallbackAreSkippedButRepeatingOnesStillCount) {
    timer.Once(0, {});
    timer.Frame({}, 2);
    StepFrames(2);
    EXPECT_EQ(timer.loopEvents()[0]->nowCount, 2);
    Step();
    // At the third tick the entry is due and has no callback to run, but its counter still
    // restarts, at 1.
    EXPECT_EQ(timer.loopEvents()[0]->nowCount, 1);
}

TEST_F(TimerTest, IdsRiseAcrossKindsAndTimers) {
    Timer other;
    // A braced list is evaluated left to right, so the ids stand in the order of the calls; both
    // timers must draw from one counter for them to be consecutive.
    std::vector<int> ids{timer.Once(1, {}), other.Frame({}), timer.Invoke({}), other.Once(0, {}),
                         timer.Frame({})};
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    EXPECT_GT(ids[0], 0);
}

TEST(TimerEvent, StartsBlankAndResetsToAliveBlank) {
    TimerEvent entry;
    EXPECT_EQ(entry.type, TimerEvent::TimerType::None);
    EXPECT_EQ(entry.id, 0);
    EXPECT_FALSE(entry.alive);
    entry.type = TimerEvent::TimerType::Frame;
    entry.id = 7;
    entry.startAt = 2;
    entry.action = [] {};
    entry.frameCount = 3;
    entry.nowCount = 2;
    entry.duration = 1;
    entry.nextInvokeTime = 5;
    entry.Reset();
    EXPECT_EQ(entry.type, TimerEvent::TimerType::None);
    EXPECT_EQ(entry.id, 0);
    EXPECT_EQ(entry.startAt, 0);
    EXPECT_FALSE(entry.action);
    // A new entry is not alive, a reset one is: Reset clears the other fields but leaves the entry
    // ready for its next use.
    EXPECT_TRUE(entry.alive);
    EXPECT_EQ(entry.frameCount, 0);
    EXPECT_EQ(entry.nowCount, 0);
    EXPECT_EQ(entry.duration, 0);
    EXPECT_EQ(entry.nextInvokeTime, 0);
}

} // namespace
