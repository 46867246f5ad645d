#include "framework/core/TimerEvent.h"

#include "platform/engine/time/Time.h"

namespace KX {

void TimerEvent::DoDuration() {
    if (Engine::Time::realtimeSinceStartup() >= nextInvokeTime) {
        Call();
        // Measured from the end of the call: after a long pause the entry fires once, not once per
        // missed period.
        nextInvokeTime = Engine::Time::realtimeSinceStartup() + duration;
    }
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
