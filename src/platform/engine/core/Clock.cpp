#include "platform/engine/core/Clock.h"

#include <atomic>
#include <chrono>

namespace Engine {

namespace {
std::atomic<std::shared_ptr<Clock>> gClock{std::make_shared<SystemClock>()};
} // namespace

Clock& Clock::Current() {
    // The clock in use stays alive for the process: a reader on another thread may hold it mid-call.
    thread_local std::shared_ptr<Clock> held;
    held = gClock.load();
    return *held;
}

void Clock::Use(std::shared_ptr<Clock> clock) {
    gClock.store(std::move(clock));
}

double SystemClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SteppedClock::Now() const {
    return now_.load();
}

void SteppedClock::Advance(double seconds) {
    double current = now_.load();
    while (!now_.compare_exchange_weak(current, current + seconds)) {
    }
}

void SteppedClock::Set(double seconds) {
    now_.store(seconds);
}

} // namespace Engine
