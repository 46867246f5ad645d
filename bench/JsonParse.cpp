// Parsing outside JSON: Json::Parse (members kept in document order) against nlohmann::json's own parse
// into its sorted map (the limit), on objects of 1k/10k/100k members and a 10 MB array of records.
// nlohmann::ordered_json's parse, which searches every member on each insert, is shown up to 10k members.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/json/Json.h"

namespace {

std::string Object(int64_t members) {
    std::string text = "{";
    for (int64_t i = 0; i < members; ++i)
        text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":" + std::to_string(i * 7);
    return text + "}";
}

std::string Array(size_t bytes) {
    std::string text = "[";
    for (int i = 0; text.size() < bytes; ++i)
        text += (i ? "," : "") + std::string(R"({"ErrorCode":0,"cdn":"http://cdn.example/)") +
                std::to_string(i) + R"(","type":2,"ok":true,"ratio":0.25})";
    return text + "]";
}

template <class Parse> void Run(benchmark::State& state, const std::string& text, Parse parse) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void OurObject(benchmark::State& state) {
    Run(state, Object(state.range(0)), [](const std::string& t) { return Json::Parse(t); });
}
void RawObject(benchmark::State& state) {
    Run(state, Object(state.range(0)), [](const std::string& t) { return nlohmann::json::parse(t); });
}
void OrderedObject(benchmark::State& state) {
    Run(state, Object(state.range(0)), [](const std::string& t) { return nlohmann::ordered_json::parse(t); });
}
void OurArray(benchmark::State& state) {
    Run(state, Array(10u << 20), [](const std::string& t) { return Json::Parse(t); });
}
void RawArray(benchmark::State& state) {
    Run(state, Array(10u << 20), [](const std::string& t) { return nlohmann::json::parse(t); });
}

} // namespace

BENCHMARK(OurObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RawObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OrderedObject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurArray)->Unit(benchmark::kMillisecond);
BENCHMARK(RawArray)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
