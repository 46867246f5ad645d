#pragma once
// The one source of real time for the engine, replaceable so tests step time deterministically.
#include <atomic>
#include <memory>

#include "platform/base/Export.h"

namespace Engine {

class KX_API Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences mean anything.
    virtual double Now() const = 0;

    static Clock& Current();
    static void Use(std::shared_ptr<Clock> clock);
};

class KX_API SystemClock final : public Clock {
public:
    double Now() const override;
};

// Real time that moves only when told to. Thread-safe: worker threads may read it.
class KX_API SteppedClock final : public Clock {
public:
    double Now() const override;
    void Advance(double seconds);
    void Set(double seconds);

private:
    std::atomic<double> now_{0.0};
};

} // namespace Engine
