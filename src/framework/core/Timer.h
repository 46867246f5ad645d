#pragma once
// The framework's callback scheduler, ticked by its owner once per frame: one-shots after a delay on the
// timer's own clock, entries repeating every N ticks, and entries repeating every T seconds of real time.
// Entries are pooled, so registering allocates nothing once the pool has warmed up. Cancelling only marks
// an entry; ticks recycle it later. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/core/FrameInterfaces.h"
#include "framework/core/ObjectPool.h"
#include "framework/core/PriorityQueue.h"
#include "framework/core/TimerEvent.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API Timer : public IUpdate {
public:
    using Action = TimerEvent::Action;

    Timer();

    // Due at the timer's clock plus `delay`; a delay of zero or less fires on the next tick.
    std::int32_t Once(float delay, Action action);
    // Every `frameCount` ticks, the first call after `frameCount` + 1 ticks; every tick for 0 or less.
    std::int32_t Frame(Action action, std::int32_t frameCount = 0);
    // On the first tick, then on the first tick at least `duration` real seconds after the last call ended.
    std::int32_t Invoke(Action action, float duration = 1.0f);

    void RemoveOnce(std::int32_t id);
    void RemoveLoop(std::int32_t id);

    // One tick: due one-shots, earliest first, then repeating entries from the newest to the oldest.
    // A callback that throws is logged and the tick goes on.
    void OnUpdate(float deltaTime) override;

    // While false, ticks change nothing at all.
    bool Playing() const { return playing; }
    void SetPlaying(bool value) { playing = value; }

    // The repeating entries, in order of registration.
    const std::vector<TimerEvent*>& loopEvents() const { return loopEventList; }

private:
    TimerEvent* FetchEvent(std::int32_t id, TimerEvent::TimerType type, Action action);
    void Release(TimerEvent* entry);
    void RecycleLoop(std::size_t index);
    void DropCancelledCallback();

    // A heap slot carries its entry's due time, so sifting never has to reach the entries themselves.
    struct OnceSlot {
        double startAt;
        TimerEvent* entry;
        int CompareTo(const OnceSlot& other) const {
            return TimerEvent::CompareStartAt(startAt, other.startAt);
        }
    };

    ObjectPool timerEventPool;
    PriorityQueue<OnceSlot> onceEvents;
    std::vector<TimerEvent*> loopEventList;
    // The entry whose callback is running, if any.
    TimerEvent* running_ = nullptr;
    // A repeating entry that cancelled itself from its own callback; its action is still to be emptied.
    TimerEvent* cancelledWhileRunning_ = nullptr;
    bool playing = true;
    // The sum of the frame times of every tick taken while playing.
    double stateTime = 0;
};

} // namespace KX
