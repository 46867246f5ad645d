#include "framework/core/TimerEvent.h"

#include <utility>

#include "platform/engine/time/Time.h"

namespace KX {

void TimerEvent::Do() {
    switch (type) {
    case TimerType::Duration:
        if (Engine::Time::realtimeSinceStartup() >= nextInvokeTime) {
            Call();
            // Measured from the end of the call: after a long pause the entry fires once, not once per
            // missed period.
            nextInvokeTime = Engine::Time::realtimeSinceStartup() + duration;
        }
        break;
    case TimerType::Frame:
        if (nowCount >= frameCount) {
            Call();
            nowCount = 0;
        }
        ++nowCount;
        break;
    case TimerType::None:
    case TimerType::Once:
        break;
    }
}

void TimerEvent::Call() {
    if (!action) return;
    // The callback may cancel its own entry, which empties `action`: it must not be destroyed while it runs.
    Action running = std::exchange(action, {});
    const auto restore = [&] {
        if (alive && !action) action = std::move(running);
    };
    try {
        running();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TimerEvent::Reset() {
    type = TimerType::None;
    id = 0;
    startAt = 0;
    action = {};
    duration = 0;
    nextInvokeTime = 0;
    alive = true;
    frameCount = 0;
    nowCount = 0;
}

void TimerEvent::Dispose() {}

} // namespace KX
