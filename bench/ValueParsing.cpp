// Reading long value texts: ToIntArray and ToIntDictionary against a bare std::from_chars loop that does
// the same splitting and storing without the platform grammar's checks (the limit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/core/EngineExtention.h"

namespace {

// Both array benchmarks call this with the same count and the fixed seed 7, so they read the same
// text. It holds count numbers with a bar between neighbours and none at the end, such as
// "5|-12|900" for three; a count of zero gives an empty string.
std::string IntList(int64_t count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> value(-1000000, 1000000);
    std::string text;
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0) text += '|';
        text += std::to_string(value(random));
    }
    return text;
}

// Keys are the loop index, so they are unique and ascending, and a parsed map ends with exactly
// count entries. Only the values are random, as in "0=512|1=77" for two.
std::string IntMap(int64_t count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> value(0, 100000);
    std::string text;
    for (int64_t i = 0; i < count; ++i) {
        if (i > 0) text += '|';
        text += std::to_string(i) + '=' + std::to_string(value(random));
    }
    return text;
}

void BareIntArray(benchmark::State& state) {
    const std::string text = IntList(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> result;
        // Values outnumber bars by one, so "5|-12|900" has two bars and reserves three slots. This
        // extra pass over the text is part of the timed work, and it spares the vector any
        // regrowth.
        result.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1);
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            int32_t v = 0;
            // from_chars stops at the bar and the + 1 steps over it. After the last number it
            // stops at end, so p becomes end + 1 and the loop finishes; the string's terminating
            // null keeps that a valid pointer. Errors are not looked at, which only works because
            // IntList writes well-formed numbers.
            p = std::from_chars(p, end, v).ptr + 1;
            result.push_back(v);
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ToIntArray(benchmark::State& state) {
    const std::string text = IntList(state.range(0));
    for (auto _ : state) {
        auto result = KX::EngineExtention::ToIntArray(text);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BareIntDictionary(benchmark::State& state) {
    const std::string text = IntMap(state.range(0));
    for (auto _ : state) {
        std::unordered_map<int32_t, int32_t> result;
        result.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')) + 1);
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            int32_t key = 0, value = 0;
            // The key stops at '=' and the value at the bar or at end, so one step past each is
            // enough: in "0=512|1=77" p goes from 0 to 2, then to 6.
            p = std::from_chars(p, end, key).ptr + 1;
            p = std::from_chars(p, end, value).ptr + 1;
            result.insert_or_assign(key, value);
        }
        benchmark::DoNotOptimize(result.size());
    }
    // Counting input bytes gives a throughput figure that compares directly with the other
    // dictionary benchmark, since both read equally long text.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void ToIntDictionary(benchmark::State& state) {
    const std::string text = IntMap(state.range(0));
    for (auto _ : state) {
        auto result = KX::EngineExtention::ToIntDictionary(text);
        benchmark::DoNotOptimize(result.size());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

} // namespace

// Each Arg arrives as state.range(0), the number of entries: one short text and one long one. Keep
// the sizes the same in all four lines, or the pairs stop being comparable.
BENCHMARK(BareIntArray)->Arg(16)->Arg(10000);
BENCHMARK(ToIntArray)->Arg(16)->Arg(10000);
BENCHMARK(BareIntDictionary)->Arg(16)->Arg(10000);
BENCHMARK(ToIntDictionary)->Arg(16)->Arg(10000);
BENCHMARK_MAIN();
