// Evaluating an effect curve of five keys at 1,000 times across it: plain Hermite keys and weighted keys
// (a Bezier whose parameter is solved for each time), against a full evaluation written out by hand over
// the same keys (clamping to the ends, the search for the segment, the Hermite formula with that
// segment's values and tangents), the least a curve evaluation costs. The formula alone for one fixed
// segment is shown too; it does no key search and is no limit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "support/BenchRatios.h"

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

// A curve evaluation written out: clamp, find the segment, then the segment's own Hermite polynomial.
float EvaluateByHand(const std::vector<Keyframe>& keys, float t) {
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](float time, const Keyframe& key) { return time < key.time; });
    const Keyframe& k0 = *(after - 1);
    const Keyframe& k1 = *after;
    const float dt = k1.time - k0.time;
    const float s = (t - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * k0.outTangent * dt +
           (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * k1.inTangent * dt;
}

void BM_FullEvaluationBaseline(benchmark::State& state) {
    const auto times = Times();
    const std::vector<Keyframe> keys{Keyframe(0, 0, 0, 3), Keyframe(0.2f, 0.8f, 1, 1), Keyframe(0.5f, 1, 0, 0),
                                     Keyframe(0.8f, 0.4f, -2, -2), Keyframe(1, 0, 0, 0)};
    for (auto _ : state)
        for (float t : times)
            benchmark::DoNotOptimize(EvaluateByHand(keys, t));
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_FullEvaluationBaseline);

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

int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("Hermite keys / full evaluation by hand", "BM_EvaluateHermiteKeys", "BM_FullEvaluationBaseline",
                     "within 2x");
        r.PrintRatio("weighted keys / full evaluation by hand (Hermite)", "BM_EvaluateWeightedKeys",
                     "BM_FullEvaluationBaseline", "shown: the Bezier solve is extra work");
        r.PrintRatio("Hermite keys / formula for one fixed segment", "BM_EvaluateHermiteKeys",
                     "BM_HermiteFormulaBaseline", "shown: no limit");
    });
}
