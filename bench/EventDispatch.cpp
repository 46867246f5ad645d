// Dispatch cost per listener call: our event bus against a plain loop over std::function (the limit) and
// boost::signals2 (the common peer).
#include <benchmark/benchmark.h>

#include <boost/signals2.hpp>

#include <functional>
#include <vector>

#include "framework/core/EventSystem.h"

namespace {

// Sends one value to 1, 8 or 64 listeners by three routes that end in the same work, a Sink adding
// it to its total. Each benchmark creates its sinks at full size and then registers references to
// them, so the vector must not grow afterwards. Items are iterations times listeners, which makes
// the reported rate one per listener call and comparable across the counts.
struct Sink {
    std::int64_t total = 0;
    void Add(std::int32_t v) { total += v; }
};

void PlainLoop(benchmark::State& state) {
    const auto listeners = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(listeners);
    std::vector<std::function<void(std::int32_t)>> calls;
    for (auto& s : sinks)
        calls.emplace_back([&s](std::int32_t v) { s.Add(v); });
    for (auto _ : state) {
        for (const auto& call : calls)
            call(1);
        // Makes the compiler assume the totals are read here, so the additions can't be merged
        // across rounds or dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}

void EventBus(benchmark::State& state) {
    const auto listeners = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(listeners);
    auto bus = KX::EventSystem<std::int32_t>::Create("bench");
    for (auto& s : sinks)
        bus->AddListener(7, {&s, &Sink::Add});
    for (auto _ : state) {
        // The id must be the 7 the listeners were added under.
        bus->Dispatch(7, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}

void Signals2(benchmark::State& state) {
    const auto listeners = static_cast<int>(state.range(0));
    std::vector<Sink> sinks(listeners);
    boost::signals2::signal<void(std::int32_t)> signal;
    for (auto& s : sinks)
        signal.connect([&s](std::int32_t v) { s.Add(v); });
    for (auto _ : state) {
        signal(1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}

} // namespace

BENCHMARK(PlainLoop)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(EventBus)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK(Signals2)->Arg(1)->Arg(8)->Arg(64);
BENCHMARK_MAIN();
