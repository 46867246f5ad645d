#include "framework/core/Timer.h"

#include <exception>
#include <memory>
#include <utility>

#include "framework/core/IdGenerator.h"
#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"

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
    TimerEvent* entry = FetchEvent(id, TimerEvent::TimerType::Frame, std::move(action));
    entry->frameCount = frameCount;
    entry->nowCount = 0;
    loopEventList.push_back(entry);
    return id;
}

std::int32_t Timer::Invoke(Action action, float duration) {
    KX_ASSERT_MAIN_THREAD();
    const std::int32_t id = IdGenerator::Generator();
    TimerEvent* entry = FetchEvent(id, TimerEvent::TimerType::Duration, std::move(action));
    entry->duration = duration;
    loopEventList.push_back(entry);
    return id;
}

void Timer::RemoveOnce(std::int32_t id) {
    KX_ASSERT_MAIN_THREAD();
    for (const OnceSlot& slot : onceEvents.Items()) {
        TimerEvent* entry = slot.entry;
        if (entry->id != id) continue;
        entry->id = -1;
        entry->alive = false;
        Release(entry);
    }
}

void Timer::RemoveLoop(std::int32_t id) {
    KX_ASSERT_MAIN_THREAD();
    for (auto i = loopEventList.size(); i-- > 0;) {
        TimerEvent* entry = loopEventList[i];
        if (entry->id != id) continue;
        entry->alive = false;
        Release(entry);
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
            running_ = entry;
            try {
                entry->action();
            } catch (...) {
                LogFailure();
            }
            running_ = nullptr;
        }
        timerEventPool.Free(entry);
    }

    // Entries a callback adds here land past the end and are first served on the next tick.
    // The running-entry mark is only changed for the next call, or before giving an entry back (which
    // runs the destructors of its callback): no callback runs in between.
    for (auto i = loopEventList.size(); i-- > 0;) {
        TimerEvent* entry = loopEventList[i];
        if (!entry->alive) [[unlikely]] {
            running_ = nullptr;
            RecycleLoop(i);
            continue;
        }
        // Most ticks of a frame entry only count: that needs none of the bookkeeping of a call. The
        // period is compared first, since an entry that is due skips the type test here.
        if (entry->nowCount < entry->frameCount && entry->type == TimerEvent::TimerType::Frame) {
            ++entry->nowCount;
            continue;
        }
        running_ = entry;
        try {
            entry->Do();
        } catch (...) {
            LogFailure();
        }
    }
    running_ = nullptr;
    DropCancelledCallback();
}

void Timer::RecycleLoop(std::size_t index) {
    TimerEvent* entry = loopEventList[index];
    // Giving it back empties its action; the pool may hand it out again before the pass ends.
    if (entry == cancelledWhileRunning_) cancelledWhileRunning_ = nullptr;
    timerEventPool.Free(entry);
    loopEventList.erase(loopEventList.begin() + static_cast<std::ptrdiff_t>(index));
}

void Timer::DropCancelledCallback() {
    if (cancelledWhileRunning_) std::exchange(cancelledWhileRunning_, nullptr)->action = {};
}

void Timer::Release(TimerEvent* entry) {
    if (entry != running_) {
        entry->action = {};
        return;
    }
    // A callback may cancel its own entry: its action is emptied once the call has returned, never
    // while it runs. That is done when the next callback cancels itself or when the pass ends, so the
    // calls of a pass need no check of their own.
    if (cancelledWhileRunning_ != entry) DropCancelledCallback();
    cancelledWhileRunning_ = entry;
}

} // namespace KX
