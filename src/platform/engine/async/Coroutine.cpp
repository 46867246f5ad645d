/*
 * Frees the coroutine frames that a Coroutine still owns, and builds the waits that
 * CoroutineScheduler::Resume compares with the current frame or clock.
 */
#include "platform/engine/async/Coroutine.h"

#include "platform/engine/time/Time.h"

namespace Engine {

Coroutine& Coroutine::operator=(Coroutine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Coroutine::~Coroutine() {
    if (handle_) handle_.destroy();
}

namespace detail {

Wait FrameWait() {
    Wait wait;
    wait.kind = Wait::Kind::Frame;
    // Due only in a later frame: a wait made in frame 10 ends at 11.
    wait.frame = Time::frameCount();
    return wait;
}

Wait GameTimeWait(float seconds) {
    Wait wait;
    wait.kind = Wait::Kind::GameTime;
    // Fixed when awaited: 2 seconds from time 5 is due once game time reaches 7.
    wait.until = Time::timeAsDouble() + seconds;
    return wait;
}

Wait RealTimeWait(float seconds) {
    Wait wait;
    wait.kind = Wait::Kind::RealTime;
    wait.until = Time::realtimeSinceStartupAsDouble() + seconds;
    return wait;
}

} // namespace detail

} // namespace Engine
