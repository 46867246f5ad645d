// The timer service against a plain std::priority_queue of std::function (the limit for one-shots) and,
// for repeating entries, also a plain loop over std::function. Every case reports its heap allocations
// per iteration once warm: registration on a warm timer must allocate nothing.
#include <benchmark/benchmark.h>

#include "support/BenchRatios.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <queue>
#include <random>
#include <vector>

#include "framework/core/Timer.h"

namespace {
std::atomic<std::uint64_t> gAllocations{0};
} // namespace

// Out of line, so the compiler does not pair the inlined free() with operator new and warn.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr int kTicks = 1000;
constexpr int kRepeating = 10'000;

struct Sink {
    std::uint64_t hits = 0;
};

std::vector<float> Delays(std::size_t count) {
    std::mt19937 random(42);
    std::uniform_real_distribution<float> delay(0.0f, 1.0f);
    std::vector<float> delays(count);
    for (auto& d : delays)
        d = delay(random);
    return delays;
}

// Runs `round` once to warm up, then under the clock, counting allocations made while timed.
template <class Round> void Measure(benchmark::State& state, Round round) {
    round();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const auto before = gAllocations.load(std::memory_order_relaxed);
        round();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/iter"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// Schedule N one-shots with delays in [0, 1), then one tick of 1 s fires them all.
void OneShotsBaseline(benchmark::State& state) {
    struct Entry {
        double due;
        std::function<void()> action;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.due > b.due; }
    };
    const auto delays = Delays(static_cast<std::size_t>(state.range(0)));
    Sink sink;
    std::priority_queue<Entry, std::vector<Entry>, Later> queue;
    double now = 0;
    Measure(state, [&] {
        for (float delay : delays)
            queue.push({now + delay, [&sink] { ++sink.hits; }});
        now += 1.0;
        while (!queue.empty() && queue.top().due <= now) {
            queue.top().action();
            queue.pop();
        }
    });
    benchmark::DoNotOptimize(sink.hits);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OneShotsTimer(benchmark::State& state) {
    const auto delays = Delays(static_cast<std::size_t>(state.range(0)));
    Sink sink;
    KX::Timer timer;
    Measure(state, [&] {
        for (float delay : delays)
            timer.Once(delay, [&sink] { ++sink.hits; });
        timer.OnUpdate(1.0f);
    });
    benchmark::DoNotOptimize(sink.hits);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 10,000 repeating entries with periods of 0 to 3 ticks, over 1,000 ticks. A priority queue is no limit
// for entries that repeat (it is what one-shots are measured against); the plain loop is.
void RepeatingBaselineQueue(benchmark::State& state) {
    struct Entry {
        std::int64_t due;
        std::int32_t period;
        std::function<void()> action;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const { return a.due > b.due; }
    };
    Sink sink;
    std::priority_queue<Entry, std::vector<Entry>, Later> queue;
    std::int64_t tick = 0;
    for (int i = 0; i < kRepeating; ++i) {
        const int frames = i % 4;
        queue.push({frames + 1, std::max(frames, 1), [&sink] { ++sink.hits; }});
    }
    Measure(state, [&] {
        for (int t = 0; t < kTicks; ++t) {
            ++tick;
            while (queue.top().due <= tick) {
                Entry entry = std::move(const_cast<Entry&>(queue.top()));
                queue.pop();
                entry.action();
                entry.due += entry.period;
                queue.push(std::move(entry));
            }
        }
    });
    benchmark::DoNotOptimize(sink.hits);
    state.SetItemsProcessed(state.iterations() * kTicks * kRepeating);
}

void RepeatingBaselineLoop(benchmark::State& state) {
    struct Entry {
        std::int32_t frameCount;
        std::int32_t nowCount;
        std::function<void()> action;
    };
    Sink sink;
    std::vector<Entry> entries;
    for (int i = 0; i < kRepeating; ++i)
        entries.push_back({i % 4, 0, [&sink] { ++sink.hits; }});
    Measure(state, [&] {
        for (int t = 0; t < kTicks; ++t) {
            for (auto& entry : entries) {
                if (entry.nowCount >= entry.frameCount) {
                    entry.action();
                    entry.nowCount = 0;
                }
                ++entry.nowCount;
            }
        }
    });
    benchmark::DoNotOptimize(sink.hits);
    state.SetItemsProcessed(state.iterations() * kTicks * kRepeating);
}

void RepeatingTimer(benchmark::State& state) {
    Sink sink;
    KX::Timer timer;
    for (int i = 0; i < kRepeating; ++i)
        timer.Frame([&sink] { ++sink.hits; }, i % 4);
    Measure(state, [&] {
        for (int t = 0; t < kTicks; ++t)
            timer.OnUpdate(1.0f / 60.0f);
    });
    benchmark::DoNotOptimize(sink.hits);
    state.SetItemsProcessed(state.iterations() * kTicks * kRepeating);
}

} // namespace

BENCHMARK(OneShotsBaseline)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(OneShotsTimer)->Arg(1000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatingBaselineQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatingBaselineLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(RepeatingTimer)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("repeating timer / plain loop over the same callbacks", "RepeatingTimer",
                     "RepeatingBaselineLoop", "within 1.5x");
        r.PrintRatio("one-shots, timer / priority queue (1,000)", "OneShotsTimer/1000", "OneShotsBaseline/1000",
                     "within 2x");
        r.PrintRatio("one-shots, timer / priority queue (1,000,000)", "OneShotsTimer/1000000",
                     "OneShotsBaseline/1000000", "within 2x");
    });
}
