// What the worker pays to hand one pass of reports to the waiting queue: nine reports added below the
// bound (the baseline) against nine merged into waiting reports of the same failures at the bound (each
// text parsed and written again). Memory only and on disk (each write flushed and renamed).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "crash/internal/ReportQueue.h"

namespace {

using CrashInternal::NewReport;
using CrashInternal::ReportQueue;

constexpr std::uint32_t kFailures = 9;

NewReport Report(std::uint32_t key) {
    const nlohmann::ordered_json json{
        {"time", 1700000000},     {"logType", "Error"}, {"stackTrace", std::string(300, 't') + std::to_string(key)},
        {"logString", "failure"}, {"roleName", "勇者"}, {"account", "player"},
        {"count", 200},           {"reportId", fmt::format("{:032x}", key)}};
    return {.text = json.dump(), .count = 200, .key = key, .frequency = 200};
}

std::vector<NewReport> Pass(std::uint32_t first) {
    std::vector<NewReport> reports;
    for (std::uint32_t key = first; key < first + kFailures; ++key)
        reports.push_back(Report(key));
    return reports;
}

std::filesystem::path Folder(bool disk) {
    if (!disk) return {};
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("kx-bench-reports-{}", getpid());
    std::filesystem::remove_all(folder);
    return folder;
}

// Nine new failures into a queue with room.
void AddBelowTheBound(benchmark::State& state) {
    const auto folder = Folder(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        auto queue = std::make_unique<ReportQueue>(folder);
        auto reports = Pass(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue->Offer(std::move(reports)));
        state.PauseTiming();
        queue.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFailures);
}

// The same nine failures again into a full queue that holds a report of each: all nine are merged.
void MergeAtTheBound(benchmark::State& state) {
    const auto folder = Folder(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        auto queue = std::make_unique<ReportQueue>(folder);
        queue->Offer(Pass(1));
        std::vector<NewReport> others;
        for (std::uint32_t key = 100; others.size() + kFailures < ReportQueue::kMaxReports; ++key)
            others.push_back(Report(key));
        queue->Offer(std::move(others));
        auto reports = Pass(1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(queue->Offer(std::move(reports)));
        state.PauseTiming();
        queue.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFailures);
}

} // namespace

BENCHMARK(AddBelowTheBound)->ArgName("disk")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(MergeAtTheBound)->ArgName("disk")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK_MAIN();
