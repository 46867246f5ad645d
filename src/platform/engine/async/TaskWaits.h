#pragma once
// Waits for tasks that are not a frame loop's sequences: the next main-thread turn, and a pause on the
// engine's real-time clock (which tests step). Both resume on the main thread, on a later turn.
#include <coroutine>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/time/Clock.h"

namespace Engine {

struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const {
        MainThread::Post([waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

// Looks at the clock once a main-thread turn until `seconds` have passed.
class DelayRealtime {
public:
    explicit DelayRealtime(double seconds) : due_(Clock::Current().Now() + seconds) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const { Check(due_, waiter); }
    void await_resume() const noexcept {}

private:
    static void Check(double due, std::coroutine_handle<> waiter) {
        MainThread::Post([due, waiter] {
            if (Clock::Current().Now() >= due)
                waiter.resume();
            else
                Check(due, waiter);
        });
    }

    double due_;
};

} // namespace Engine
