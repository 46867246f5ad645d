// The log hook's cost on the logging thread, per line: the catcher against the limit (one hash of the
// trace and one atomic increment) and the plain peer (one mutex around a std::unordered_map). A line either
// repeats a failure already recorded or brings a new one; on 1 and on 8 threads, each thread with failures
// of its own. The catcher's worker runs alongside, as in the game, and its reports are drained.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include <xxhash.h>

#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "platform/base/Utf16.h"

namespace {

// About what the engine writes for an error a dozen calls deep: one demangled function a line.
constexpr std::size_t kTraceLength = 1200;
const std::string kMessage = "NullReferenceException: Object reference not set to an instance of an object";

std::string TraceOf(int thread) {
    std::string trace = "0000000000000000 thread " + std::to_string(thread) + "\n";
    for (int frame = 0; trace.size() < kTraceLength; ++frame)
        trace += "Game::Battle::Unit" + std::to_string(frame) + "::OnUpdate(float, std::string const&)\n";
    trace.resize(kTraceLength);
    return trace;
}

// Makes the trace one never seen before: its first 16 characters carry the thread and the line number.
void Stamp(std::string& trace, std::uint64_t line) {
    for (int i = 0; i < 16; ++i, line >>= 4)
        trace[i] = "0123456789abcdef"[line & 15];
}

std::uint32_t Key(const std::string& trace) {
    return static_cast<std::uint32_t>(XXH3_64bits(trace.data(), trace.size()));
}

struct Limit {
    struct alignas(64) Counter {
        std::atomic<std::int64_t> value{0};
    };
    Counter counters[64];

    void Save(int thread, const std::string&, const std::string& trace) {
        benchmark::DoNotOptimize(Key(trace));
        counters[thread].value.fetch_add(1, std::memory_order_relaxed);
    }
};

struct Catcher {
    std::shared_ptr<ExceptionCollector> collector = [] {
        ExceptionCatcher::SetCheckInterval(1);
        auto made = std::make_shared<ExceptionCollector>();
        ExceptionCollector::StartWorker(made);
        return made;
    }();
    std::jthread drain{[this](std::stop_token stop) {
        std::string json;
        while (!stop.stop_requested())
            if (!collector->TryTakeReport(json)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }};

    void Save(int, const std::string& message, const std::string& trace) {
        collector->HandleLogThreaded(message, trace, Engine::LogType::Error);
    }
};

// What one would write first: one lock around one map, records made new and filled under the lock, and a
// worker that takes the whole map every millisecond.
struct Naive {
    std::mutex mutex;
    std::unordered_map<std::uint32_t, std::unique_ptr<ExceptionInfo>> infos;
    std::jthread worker{[this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::unordered_map<std::uint32_t, std::unique_ptr<ExceptionInfo>> taken;
            {
                std::lock_guard lock(mutex);
                taken.swap(infos);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};

    void Save(int, const std::string& message, const std::string& trace) {
        const auto key = Key(trace);
        std::lock_guard lock(mutex);
        auto& info = infos[key];
        if (info) {
            ++info->count;
            return;
        }
        info = std::make_unique<ExceptionInfo>();
        info->time = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        info->logType = "Error";
        info->stackTrace = std::string(Base::Utf16Prefix(trace, 300));
        info->logString = message;
        info->count = 1;
    }
};

template <class Sink> Sink& Instance() {
    static Sink sink;
    return sink;
}

template <class Sink, bool NewLines> void Lines(benchmark::State& state) {
    Sink& sink = Instance<Sink>();
    const int thread = state.thread_index();
    std::string trace = TraceOf(thread);
    // Every thread of every run counts its lines in a block of its own, so a new line is never seen twice.
    static std::atomic<std::uint64_t> blocks{0};
    std::uint64_t line = blocks.fetch_add(1) << 32;
    for (auto _ : state) {
        if constexpr (NewLines) Stamp(trace, ++line);
        sink.Save(thread, kMessage, trace);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class Sink> void Register(const char* name) {
    benchmark::RegisterBenchmark((std::string("RepeatedLine/") + name).c_str(), Lines<Sink, false>)
        ->Threads(1)
        ->Threads(8)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
    // New failures pile up faster than any worker writes them out, so their runs are kept short.
    benchmark::RegisterBenchmark((std::string("NewLine/") + name).c_str(), Lines<Sink, true>)
        ->Threads(1)
        ->Threads(8)
        ->Iterations(20'000)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    Register<Limit>("Limit");
    Register<Catcher>("Catcher");
    Register<Naive>("Naive");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
