/*
 * Exercises the event bus, which keeps an ordered list of listeners for each event id and calls
 * them on dispatch. The tests append to a local journal from the listeners and compare it, so both
 * the calls and their order are checked. Changes made while a dispatch runs take effect at the
 * next one. The default buses are shared by the whole process, so a test using them has to take
 * its listeners off again.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"

using namespace KX;

namespace {

// Serves as a bound listener: object plus method. It writes through a pointer to the test's own
// list, which must outlive it, and several recorders can share one list so that their order shows.
struct Recorder {
    std::vector<std::string>* calls;
    std::string tag;
    void Call() { calls->push_back(tag); }
};

} // namespace

TEST(EventSystem, DispatchWithoutListenersDoesNothing) {
    auto bus = EventSystem<>::Create("bus");
    bus->Dispatch(7);
    // Dispatching to an id without listeners must not leave an empty entry behind.
    EXPECT_EQ(bus->EventTypeCount(), 0u);
}

TEST(EventSystem, ListenerHeldOnceAndReaddingMovesItToTheEnd) {
    std::vector<std::string> calls;
    Recorder a{&calls, "A"}, b{&calls, "B"}, c{&calls, "C"};
    auto bus = EventSystem<>::Create("bus");
    bus->AddListener(1, {&a, &Recorder::Call});
    // Each braced pair builds a new delegate, so the bus has to recognise the listener by its
    // object and method. Otherwise A would be called twice.
    bus->AddListener(1, {&a, &Recorder::Call});
    bus->Dispatch(1);
    EXPECT_EQ(calls, std::vector<std::string>{"A"});
    bus->AddListener(1, {&b, &Recorder::Call});
    bus->AddListener(1, {&c, &Recorder::Call});
    // The order was A, B, C; adding A again takes it from the front and appends it, giving B, C,
    // A.
    bus->AddListener(1, {&a, &Recorder::Call});
    calls.clear();
    bus->Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "C", "A"}));
}

TEST(EventSystem, RemovingTheLastListenerDropsTheEntryAndUnknownListenerChangesNothing) {
    std::vector<std::string> calls;
    Recorder a{&calls, "A"}, b{&calls, "B"};
    auto bus = EventSystem<>::Create("bus");
    bus->AddListener(1, {&a, &Recorder::Call});
    // B was not added, so the entry for id 1 must survive with A in it. Removing A afterwards
    // empties the entry and it disappears.
    bus->RemoveListener(1, {&b, &Recorder::Call});
    EXPECT_EQ(bus->EventTypeCount(), 1u);
    bus->RemoveListener(1, {&a, &Recorder::Call});
    EXPECT_EQ(bus->EventTypeCount(), 0u);
    // No entry exists for id 2, and removing from it must pass quietly.
    bus->RemoveListener(2, {&a, &Recorder::Call});
}

TEST(EventSystem, DispatchCallsTheSnapshotTakenWhenItBegan) {
    auto bus = EventSystem<>::Create("bus");
    std::vector<std::string> calls;
    // Kept in named variables because the first listener passes these same delegates to the bus,
    // and declared ahead of it because it captures them.
    Base::Delegate<void()> late([&] { calls.push_back("late"); });
    Base::Delegate<void()> second([&] { calls.push_back("second"); });
    Base::Delegate<void()> first([&] {
        calls.push_back("first");
        // The running dispatch still calls "second" although it is removed here, and does not call
        // "late" although it is added.
        bus->RemoveListener(1, second);
        bus->AddListener(1, late);
    });
    bus->AddListener(1, first);
    bus->AddListener(1, second);
    bus->Dispatch(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // Taken off so that it cannot add "late" again. "second" went during the first dispatch, so
    // "late" is the single listener left.
    bus->RemoveListener(1, first);
    bus->Dispatch(1);
    EXPECT_EQ(calls, std::vector<std::string>{"late"});
}

TEST(EventSystem, ThrowingListenerStopsTheDispatch) {
    auto bus = EventSystem<std::int32_t>::Create("bus");
    int after = 0;
    bus->AddListener(1,
                     Base::Delegate<void(std::int32_t)>([](std::int32_t) { throw std::runtime_error("x"); }));
    bus->AddListener(1, Base::Delegate<void(std::int32_t)>([&](std::int32_t) { ++after; }));
    // The exception reaches the caller, and the listener added after the throwing one is not
    // called.
    EXPECT_THROW(bus->Dispatch(1, 0), std::runtime_error);
    EXPECT_EQ(after, 0);
}

TEST(EventSystem, RemoveAllListenerEmptiesTheBus) {
    auto bus = EventSystem<std::string>::Create("bus");
    int hits = 0;
    bus->AddListener(3, Base::Delegate<void(std::string)>([&](std::string) { ++hits; }));
    bus->RemoveAllListener();
    bus->Dispatch(3, "x");
    EXPECT_EQ(hits, 0);
}

TEST(EventSystem, DefaultBusesAreDistinct) {
    std::string text;
    int sound = 0;
    Base::Delegate<void(std::string)> onText([&](std::string t) { text = t; });
    Base::Delegate<void(std::int32_t)> onSound([&](std::int32_t s) { sound = s; });
    EventSystem<>::Default().AddListener(KXEvent::OnUpdateTextChanged, onText);
    EventSystem<>::DefaultInt().AddListener(KXEvent::PlaySound, onSound);
    // Same id, other bus: the text listener must not hear it.
    EventSystem<>::DefaultInt().Dispatch(KXEvent::OnUpdateTextChanged, 9);
    EXPECT_EQ(text, "");
    EventSystem<>::Default().Dispatch(KXEvent::OnUpdateTextChanged, "加载中");
    EventSystem<>::DefaultInt().Dispatch(KXEvent::PlaySound, 12);
    EXPECT_EQ(text, "加载中");
    EXPECT_EQ(sound, 12);
    EXPECT_EQ(EventSystem<>::Default().name(), "Default");
    EXPECT_EQ(EventSystem<>::DefaultInt().name(), "DefaultInt");
    // The listeners capture local variables by reference and the buses outlive this test, so
    // leaving them registered would let a later dispatch write to dead stack memory.
    EventSystem<>::Default().RemoveListener(KXEvent::OnUpdateTextChanged, onText);
    EventSystem<>::DefaultInt().RemoveListener(KXEvent::PlaySound, onSound);
}

TEST(EventBase, ConcurrentAddsAndRemovesLoseNothing) {
    EventBase<> event;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 400;
    // Filled before the threads start, with one row for each thread, so the event is the one
    // object they change together. The lambdas are empty, yet each delegate must count as a
    // listener of its own.
    std::vector<std::vector<Base::Delegate<void()>>> listeners(kThreads);
    for (auto& mine : listeners)
        for (int i = 0; i < kPerThread; ++i)
            mine.emplace_back([] {});
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread adds all of its listeners and removes every other one.
            for (const auto& l : listeners[t])
                event.AddListener(l);
            // Even positions go, 200 of 400 in each thread, so 8 * 200 = 1600 listeners must
            // remain.
            for (int i = 0; i < kPerThread; i += 2)
                event.RemoveListener(listeners[t][i]);
        });
    }
    // Invokes while the lists are changing, so iteration has to cope with concurrent adds and
    // removes.
    std::thread dispatcher([&] {
        for (int i = 0; i < 200; ++i)
            event.Invoke();
    });
    for (auto& th : threads)
        th.join();
    dispatcher.join();
    EXPECT_EQ(event.EventCount(), kThreads * kPerThread / 2);
}
