#pragma once
// The framework's callback scheduler, ticked by its owner once per frame: one-shots after a delay on the
// timer's own clock, entries repeating every N ticks, and entries repeating every T seconds of real time.
// Entries are pooled, so registering allocates nothing once the pool has warmed up. Cancelling only marks
// an entry; ticks recycle it later. Main thread only.
//
// A tick walks the repeating entries' counters and callbacks in one dense array beside the pooled entries.
// No callback ever moves while it runs: entries added during the walk wait in a side list until the
// outermost walk ends, and a tick run from inside a callback recycles nothing.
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

    // The repeating entries, in order of registration, their counters brought up to date. Their
    // callbacks are held by the timer, not by the entries.
    const std::vector<TimerEvent*>& loopEvents() const;

private:
    // What a tick needs of a repeating entry, kept dense. `frameCount` is the period of a frame entry
    // (0 for every tick), or one of the marks below, which no counter ever reaches.
    struct LoopSlot {
        std::int32_t frameCount;
        std::int32_t nowCount;
        Action action;
    };
    static constexpr std::int32_t kCancelled = INT32_MIN;
    static constexpr std::int32_t kDuration = INT32_MIN + 1;

    TimerEvent* FetchEvent(std::int32_t id, TimerEvent::TimerType type, Action action);
    void AddLoop(TimerEvent* entry, LoopSlot slot);
    LoopSlot& SlotAt(std::size_t index);
    void RunLoopPass();
    void ServeMarked(std::size_t index, LoopSlot& slot);
    bool Call(LoopSlot& slot);
    void RecycleLoop(std::size_t index);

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
    // Repeating entries in order of registration; the first `loopSlots.size()` match `loopSlots` by
    // position, the rest match `addedDuringPass`.
    std::vector<TimerEvent*> loopEventList;
    std::vector<LoopSlot> loopSlots;
    // Added while a walk runs; appended to `loopSlots` when the outermost walk ends.
    std::vector<LoopSlot> addedDuringPass;
    // Walks of the repeating entries under way (more than one when a callback ticks the timer).
    int loopDepth = 0;
    // The slot whose callback the innermost walk is running, if any.
    const LoopSlot* running = nullptr;
    bool playing = true;
    // The sum of the frame times of every tick taken while playing.
    double stateTime = 0;
};

} // namespace KX
