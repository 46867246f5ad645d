/*
 * Reset blanks a pooled entry, marks it alive and drops its callback with its captures.
 */
#include "framework/core/TimerEvent.h"

namespace KX {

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
