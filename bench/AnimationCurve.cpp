// Evaluating an effect curve of five keys at 1,000 times across it: plain Hermite keys and weighted keys
// (a Bezier whose parameter is solved for each time), against the Hermite formula written out for one
// segment, the least any curve evaluation costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/math/AnimationCurve.h"

namespace {

using Engine::AnimationCurve;
using Engine::Keyframe;

constexpr int Samples = 1000;

std::vector<float> Times() {
    std::vector<float> times;
    for (int i = 0; i < Samples; ++i)
        times.push_back(static_cast<float>(i) / Samples);
    return times;
}

AnimationCurve Curve(bool weighted) {
    std::vector<Keyframe> keys{Keyframe(0, 0, 0, 3), Keyframe(0.2f, 0.8f, 1, 1), Keyframe(0.5f, 1, 0, 0),
                               Keyframe(0.8f, 0.4f, -2, -2), Keyframe(1, 0, 0, 0)};
    if (weighted)
        for (auto& key : keys) {
            key.inWeight = 0.7f;
            key.outWeight = 0.15f;
            key.weightedMode = Engine::WeightedMode::Both;
        }
    return AnimationCurve(keys);
}

void BM_HermiteFormulaBaseline(benchmark::State& state) {
    const auto times = Times();
    for (auto _ : state)
        for (float t : times) {
            const float t2 = t * t;
            const float t3 = t2 * t;
            benchmark::DoNotOptimize((t3 - 2 * t2 + t) * 3 + (-2 * t3 + 3 * t2) * 0.8f + (t3 - t2));
        }
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_HermiteFormulaBaseline);

void BM_EvaluateHermiteKeys(benchmark::State& state) {
    const auto times = Times();
    const AnimationCurve curve = Curve(false);
    for (auto _ : state)
        for (float t : times)
            benchmark::DoNotOptimize(curve.Evaluate(t));
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_EvaluateHermiteKeys);

void BM_EvaluateWeightedKeys(benchmark::State& state) {
    const auto times = Times();
    const AnimationCurve curve = Curve(true);
    for (auto _ : state)
        for (float t : times)
            benchmark::DoNotOptimize(curve.Evaluate(t));
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_EvaluateWeightedKeys);

} // namespace

BENCHMARK_MAIN();
