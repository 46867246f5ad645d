// The log hook's cost on the logging thread, per line: the catcher against the limit (one hash of the
// trace and one atomic increment on a counter of the thread's own) and the plain peer (one mutex around a
// std::unordered_map). A line either repeats one failure that every thread logs (a bug in a loop that
// several workers run: the common case in a crash storm) or brings a failure never seen before; on 1, 2,
// 4, 8, ... threads up to the cores this process may run on, each run for a fixed time so that the threads
// overlap, and separately on twice as many threads as cores (over-subscribed, where threads take turns and
// the figure says nothing about scaling). The catcher's worker runs alongside, as in the game, and its
// reports are drained. Ratio lines: the throughput on N threads against one thread, per repetition,
// min–median–max.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sched.h>
#include <xxhash.h>

#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"
#include "platform/base/Utf16.h"

namespace {

// About what the engine writes for an error a dozen calls deep: one demangled function a line.
constexpr std::size_t kTraceLength = 1200;
const std::string kMessage = "NullReferenceException: Object reference not set to an instance of an object";

std::string TraceOf() {
    std::string trace = "0000000000000000 thread\n";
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
    std::string trace = TraceOf();
    // Every thread of every run counts its lines in a block of its own, so a new line is never seen twice.
    static std::atomic<std::uint64_t> blocks{0};
    std::uint64_t line = blocks.fetch_add(1) << 32;
    for (auto _ : state) {
        if constexpr (NewLines) Stamp(trace, ++line);
        sink.Save(thread, kMessage, trace);
    }
    state.SetItemsProcessed(state.iterations());
}

// The cores this process may run on (its affinity, so a pinned run counts only its own).
int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// 1, 2, 4, ... below the core count, the core count, then twice it (over-subscribed).
const std::vector<int>& ThreadCounts() {
    static const std::vector<int> counts = [] {
        const int cores = Cores();
        std::vector<int> made;
        for (int threads = 1; threads < cores; threads *= 2)
            made.push_back(threads);
        made.push_back(cores);
        made.push_back(2 * cores);
        return made;
    }();
    return counts;
}

template <class Sink> void Register(const char* name) {
    auto* same = benchmark::RegisterBenchmark((std::string("SameFailure/") + name).c_str(), Lines<Sink, false>);
    // New failures pile up faster than any worker writes them out, so their runs are kept short; a fixed
    // time, not a fixed count of lines, so that every thread is logging while the others are.
    auto* distinct =
        benchmark::RegisterBenchmark((std::string("DistinctFailures/") + name).c_str(), Lines<Sink, true>);
    distinct->MinTime(0.05);
    for (auto* run : {same, distinct}) {
        for (const int threads : ThreadCounts())
            run->Threads(threads);
        run->Repetitions(3)->UseRealTime();
    }
}

// Every repetition's time per line, by benchmark and thread count; the aggregates are not used.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[{run.run_name.function_name, static_cast<int>(run.threads)}].push_back(
                    run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }

    // Throughput on `threads` threads over one thread's, per repetition.
    void PrintScaling(const std::string& name, const char* goal) const {
        const auto one = times.find({name, 1});
        if (one == times.end()) return;
        const int cores = Cores();
        for (const int threads : ThreadCounts()) {
            const auto many = times.find({name, threads});
            if (threads == 1 || many == times.end()) continue;
            std::vector<double> ratios;
            for (std::size_t i = 0; i < std::min(one->second.size(), many->second.size()); ++i)
                ratios.push_back(one->second[i] / many->second[i]);
            std::sort(ratios.begin(), ratios.end());
            const bool over = threads > cores;
            std::printf("%s, %d threads / 1 thread: %.2f–%.2f–%.2fx%s%s\n", name.c_str(), threads, ratios.front(),
                        ratios[ratios.size() / 2], ratios.back(),
                        over ? " (over-subscribed: more threads than the cores)" : "",
                        !over && (threads == 8 || threads == 15) ? goal : "");
        }
    }

    std::map<std::pair<std::string, int>, std::vector<double>> times;
};

} // namespace

int main(int argc, char** argv) {
    std::printf("%d cores for this process\n", Cores());
    Register<Limit>("Limit");
    Register<Catcher>("Catcher");
    Register<Naive>("Naive");
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* sink : {"Limit", "Catcher", "Naive"}) {
        reporter.PrintScaling(std::string("SameFailure/") + sink,
                              std::string(sink) == "Catcher" ? " (goal: at least 4x at 8 threads)" : "");
        reporter.PrintScaling(std::string("DistinctFailures/") + sink,
                              std::string(sink) == "Catcher" ? " (goal: at least 6x at 15 threads)" : "");
    }
    benchmark::Shutdown();
    return 0;
}
