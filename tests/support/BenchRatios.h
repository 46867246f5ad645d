#pragma once
// Ratio lines for benchmark programs that measure against a baseline in the same run. Every iteration
// row is kept per benchmark in run order (aggregate rows of --benchmark_repetitions are skipped), and a
// ratio is taken repetition by repetition, then printed as min–median–max over the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KXBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }

    // The adjusted real times of the benchmark whose full name is `name` or starts with `name` + "/".
    const std::vector<double>* Times(const std::string& name) const {
        for (const auto& [full, times] : times_)
            if (full == name || full.starts_with(name + "/")) return &times;
        return nullptr;
    }

    // "label: min–median–max" of time(numerator) / time(denominator) per repetition; `inverse` prints
    // denominator / numerator instead (a throughput ratio).
    void PrintRatio(const std::string& label, const std::string& numerator, const std::string& denominator,
                    const std::string& goal, bool inverse = false) const {
        const auto* a = Times(numerator);
        const auto* b = Times(denominator);
        if (!a || !b || a->empty() || a->size() != b->size()) {
            std::printf("%s: not measured in this run\n", label.c_str());
            return;
        }
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a->size(); ++i)
            ratios.push_back(inverse ? (*b)[i] / (*a)[i] : (*a)[i] / (*b)[i]);
        std::sort(ratios.begin(), ratios.end());
        std::printf("%s: %.2fx-%.2fx-%.2fx (min-median-max over %zu repetitions; goal: %s)\n", label.c_str(),
                    ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size(), goal.c_str());
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

// Runs the benchmarks of the program, then `ratios` with what they measured.
inline int RunWithRatios(int argc, char** argv, const std::function<void(const RatioReporter&)>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ratios(reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace KXBench
