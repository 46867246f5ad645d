#pragma once
// One scheduled entry of a `Timer`: a one-shot waiting in the heap, or a repeating entry in the list.
// Entries are pooled; callers only ever see their ids.
#include <cmath>
#include <cstdint>
#include <functional>

#include "framework/core/IPoolObject.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API TimerEvent final : public IPoolObject {
public:
    enum class TimerType : std::int32_t { None = 0, Once = 1, Frame = 2, Duration = 3 };
    using Action = std::function<void()>;

    // Orders one-shots by due time: -1, 0 or +1.
    int CompareTo(const TimerEvent& other) const { return CompareStartAt(startAt, other.startAt); }
    // A total order of due times: a NaN (from a NaN delay) comes before every number, so it fires on the
    // next tick instead of breaking the heap.
    static int CompareStartAt(double a, double b) {
        if (a < b) return -1;
        if (a > b) return 1;
        if (a == b) return 0;
        if (std::isnan(a)) return std::isnan(b) ? 0 : -1;
        return 1;
    }

    void Reset() override;
    void Dispose() override;

    TimerType type = TimerType::None;
    // -1 once `RemoveOnce` has cancelled it.
    std::int32_t id = 0;
    // Due time of a one-shot, on the owning timer's clock.
    double startAt = 0;
    // The callback of a one-shot; a repeating entry's is held by its timer.
    Action action;
    bool alive = false;
    // A frame entry's period and its counter as of the last `Timer::loopEvents`.
    std::int32_t frameCount = 0;
    std::int32_t nowCount = 0;
    float duration = 0;
    // Real time from which the next call of a `Duration` entry is due.
    float nextInvokeTime = 0;
};

} // namespace KX
