#include "platform/engine/time/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace Engine {

namespace {
SystemClock gSystemClock;
std::atomic<Clock*> gClock{&gSystemClock};
std::mutex gKeptMutex;
// Every clock ever used stays alive for the process: a reader on another thread may be mid-call on it.
std::vector<std::shared_ptr<Clock>> gKept;
} // namespace

Clock& Clock::Current() { return *gClock.load(std::memory_order_acquire); }

void Clock::Use(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(gKeptMutex);
    gClock.store(clock.get(), std::memory_order_release);
    gKept.push_back(std::move(clock));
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
