#include "framework/core/Timer.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>

#include "framework/core/IdGenerator.h"
#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/time/Time.h"

namespace KX {

namespace {
void LogFailure() {
    Engine::Debug::LogError(Base::DescribeException(std::current_exception()));
}
} // namespace

Timer::Timer() : timerEventPool([] { return std::make_unique<TimerEvent>(); }) {}

TimerEvent* Timer::FetchEvent(std::int32_t id, TimerEvent::TimerType type, Action action) {
    TimerEvent* entry = timerEventPool.Fetch<TimerEvent>();
    entry->type = type;
    entry->id = id;
    entry->action = std::move(action);
    entry->alive = true;
    return entry;
}

std::int32_t Timer::Once(float delay, Action action) {
    KX_ASSERT_MAIN_THREAD();
    const std::int32_t id = IdGenerator::Generator();
    TimerEvent* entry = FetchEvent(id, TimerEvent::TimerType::Once, std::move(action));
    entry->startAt = stateTime + static_cast<double>(delay);
    onceEvents.Push({entry->startAt, entry});
    return id;
}

std::int32_t Timer::Frame(Action action, std::int32_t frameCount) {
    KX_ASSERT_MAIN_THREAD();
    const std::int32_t id = IdGenerator::Generator();
    TimerEvent* entry = FetchEvent(id, TimerEvent::TimerType::Frame, {});
    entry->frameCount = frameCount;
    entry->nowCount = 0;
    // Every period of 0 or less means every tick, which keeps the marks out of reach.
    AddLoop(entry, {std::max(frameCount, 0), 0, std::move(action)});
    return id;
}

std::int32_t Timer::Invoke(Action action, float duration) {
    KX_ASSERT_MAIN_THREAD();
    const std::int32_t id = IdGenerator::Generator();
    TimerEvent* entry = FetchEvent(id, TimerEvent::TimerType::Duration, {});
    entry->duration = duration;
    AddLoop(entry, {kDuration, 0, std::move(action)});
    return id;
}

void Timer::AddLoop(TimerEvent* entry, LoopSlot slot) {
    loopEventList.push_back(entry);
    // Growing `loopSlots` now could move a callback that is running.
    (loopDepth > 0 ? addedDuringPass : loopSlots).push_back(std::move(slot));
}

Timer::LoopSlot& Timer::SlotAt(std::size_t index) {
    return index < loopSlots.size() ? loopSlots[index] : addedDuringPass[index - loopSlots.size()];
}

const std::vector<TimerEvent*>& Timer::loopEvents() const {
    KX_ASSERT_MAIN_THREAD();
    const std::size_t dense = loopSlots.size();
    for (std::size_t i = 0; i < loopEventList.size(); ++i)
        loopEventList[i]->nowCount = i < dense ? loopSlots[i].nowCount : addedDuringPass[i - dense].nowCount;
    return loopEventList;
}

void Timer::RemoveOnce(std::int32_t id) {
    KX_ASSERT_MAIN_THREAD();
    for (const OnceSlot& slot : onceEvents.Items()) {
        TimerEvent* entry = slot.entry;
        if (entry->id != id) continue;
        entry->id = -1;
        entry->alive = false;
        entry->action = {};
    }
}

void Timer::RemoveLoop(std::int32_t id) {
    KX_ASSERT_MAIN_THREAD();
    for (auto i = loopEventList.size(); i-- > 0;) {
        TimerEvent* entry = loopEventList[i];
        if (entry->id != id) continue;
        entry->alive = false;
        LoopSlot& slot = SlotAt(i);
        slot.frameCount = kCancelled;
        // A callback that may be running is emptied once its call returns, or when its entry is recycled.
        const bool mayRun = i < loopSlots.size() && (loopDepth > 1 || (loopDepth == 1 && &slot == running));
        if (!mayRun) slot.action = {};
    }
}

void Timer::OnUpdate(float deltaTime) {
    KX_ASSERT_MAIN_THREAD();
    if (!playing) return;
    stateTime += static_cast<double>(deltaTime);

    // Looked at again after every call, so a one-shot registered by a callback with no delay fires now.
    // Written as "not later", so a NaN due time counts as due.
    while (!onceEvents.Empty() && !(onceEvents.First().startAt > stateTime)) {
        TimerEvent* entry = onceEvents.Pop().entry;
        // Entries lie scattered in memory; start loading the next one while this one runs.
        if (!onceEvents.Empty()) __builtin_prefetch(onceEvents.First().entry, 1);
        if (entry->alive && entry->action) {
            try {
                entry->action();
            } catch (...) {
                LogFailure();
            }
        }
        timerEventPool.Free(entry);
    }

    RunLoopPass();
}

// Inline: the walk runs it for thousands of entries a tick.
[[gnu::always_inline]] inline bool Timer::Call(LoopSlot& slot) {
    running = &slot;
    bool returned = true;
    if (slot.action) [[likely]] {
        try {
            slot.action();
        } catch (...) {
            LogFailure();
            returned = false;
        }
    }
    // In a tick run from a callback, the same callback may still be running further out.
    if (slot.frameCount == kCancelled && loopDepth == 1) [[unlikely]]
        slot.action = {};
    return returned;
}

void Timer::RunLoopPass() {
    const LoopSlot* const outerRunning = running;
    ++loopDepth;
    // Nothing reallocates the slots during a walk, and recycling one moves only those already passed.
    // Entries a callback adds are first served on the next tick.
    LoopSlot* const first = loopSlots.data();
    for (LoopSlot* next = first + loopSlots.size(); next != first;) {
        LoopSlot& slot = *--next;
        // Most ticks of a frame entry only count.
        if (slot.nowCount < slot.frameCount) {
            ++slot.nowCount;
            continue;
        }
        if (slot.frameCount < 0) [[unlikely]] {
            ServeMarked(static_cast<std::size_t>(next - first), slot);
            continue;
        }
        // When the callback throws, the counter stays, so the entry is due again on the next tick.
        if (Call(slot)) slot.nowCount = 1;
    }
    running = outerRunning;
    if (--loopDepth == 0) {
        std::move(addedDuringPass.begin(), addedDuringPass.end(), std::back_inserter(loopSlots));
        addedDuringPass.clear();
    }
}

void Timer::ServeMarked(std::size_t index, LoopSlot& slot) {
    if (slot.frameCount == kCancelled) {
        // A tick inside a callback leaves them, so nothing moves under the outer walk.
        if (loopDepth == 1) RecycleLoop(index);
        return;
    }
    TimerEvent* entry = loopEventList[index];
    if (Engine::Time::realtimeSinceStartup() < entry->nextInvokeTime) return;
    // Measured from the end of the call: after a long pause the entry fires once, not once per missed
    // period. A call that throws leaves it due.
    if (Call(slot)) entry->nextInvokeTime = Engine::Time::realtimeSinceStartup() + entry->duration;
}

void Timer::RecycleLoop(std::size_t index) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    timerEventPool.Free(loopEventList[index]);
    loopEventList.erase(loopEventList.begin() + at);
    loopSlots.erase(loopSlots.begin() + at);
}

} // namespace KX
