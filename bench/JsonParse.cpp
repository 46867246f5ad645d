// Parsing outside JSON into a document and walking it: Json::Parse against RapidJSON's DOM (the goal:
// within 1.5x) and simdjson's DOM, on a package description of a large game (about 6 MB), a lookup
// answer listing CDN records (about 4 MB), and objects of 1k/10k/100k members (time per 10x members).
#include <benchmark/benchmark.h>

#include "support/BenchRatios.h"

#include <cstdio>
#include <string>

#include <rapidjson/document.h>
#include <simdjson.h>

#include "platform/json/Json.h"

namespace {

// Writes one flat object whose names are distinct, the value being seven times the index. Three
// members give {"member0":0,"member1":7,"member2":14}, and zero gives {}. Only the first member
// goes without a leading comma.
std::string Object(int64_t members) {
    std::string text = "{";
    for (int64_t i = 0; i < members; ++i)
        text += (i ? ",\"member" : "\"member") + std::to_string(i) + "\":" + std::to_string(i * 7);
    return text + "}";
}

// As kx-pack reads it: bundles of assets, with their tags and hashes.
std::string Manifest() {
    // 2,000 bundles of 30 paths each make 60,000 asset strings, so strings dominate this document.
    // The std::string around the first literal is needed because two plain character pointers
    // cannot be added.
    std::string text = R"({"package":"DefaultPackage","version":"2024.06.01","bundleOffset":0,"bundles":[)";
    for (int b = 0; b < 2000; ++b) {
        text += (b ? "," : "") + std::string(R"({"name":"art_folder)") + std::to_string(b) +
                R"(","tags":["buildin","level)" + std::to_string(b % 7) + R"("],"hash":"3f9a2c1b7d4e5f60)" +
                std::to_string(1000000 + b) + R"(","size":)" + std::to_string(100000 + b) + R"(,"assets":[)";
        for (int a = 0; a < 30; ++a)
            text += (a ? ",\"" : "\"") + std::string("Assets/ResourcesAB/Art/folder") + std::to_string(b) +
                    "/asset_" + std::to_string(a) + (a % 2 ? ".prefab\"" : ".png\"");
        text += "]}";
    }
    return text + "]}";
}

// The lookup's answer with many CDN records.
std::string Lookup() {
    std::string text = R"({"ErrorCode":0,"Msg":"ok","records":[)";
    // The size is tested before each record is added, so the text stops growing with the first
    // record that reaches 4,194,304 bytes and may end slightly above it.
    for (int i = 0; text.size() < (4u << 20); ++i)
        text += (i ? "," : "") + std::string(R"({"ErrorCode":0,"cdn":"http://cdn.example/)") +
                std::to_string(i) + R"(","gray":false,"type":2,"ok":true,"ratio":0.25,"version":"1.2.)" +
                std::to_string(i % 100) + R"("})";
    return text + "]}";
}

// Returns a reference to text that lives until the program ends; members matters only when which
// is neither 0 nor 1. The first call builds both fixed documents, whichever is asked for. Just one
// object text is kept, so asking for another size overwrites the string behind references handed
// out earlier.
const std::string& Text(int which, int64_t members) {
    static const std::string manifest = Manifest();
    static const std::string lookup = Lookup();
    static std::string object;
    // No requested count is -1, so the first request builds the text, even for zero members.
    static int64_t objectMembers = -1;
    if (which == 0) return manifest;
    if (which == 1) return lookup;
    if (objectMembers != members) {
        object = Object(members);
        objectMembers = members;
    }
    return object;
}

// Each walk visits every value and adds up what a reader of the document would touch.
size_t Walk(const Json::Node& v) {
    // Names and strings count their length and other scalars count 1, so {"a":[1,"xy"]} gives 1 +
    // 1 + 2 = 4. The three Walk overloads must keep the same rule, or the parsers would be timed
    // on different work. Recursion goes as deep as the document nests.
    switch (v.GetKind()) {
    case Json::Kind::Object: {
        size_t n = 0;
        for (const Json::Member& member : v.Members())
            n += member.name.size() + Walk(member.value);
        return n;
    }
    case Json::Kind::Array: {
        size_t n = 0;
        for (const Json::Node& item : v.Items())
            n += Walk(item);
        return n;
    }
    case Json::Kind::String: return v.String().size();
    default: return 1;
    }
}

size_t Walk(const rapidjson::Value& v) {
    // GetObject and GetArray require a value of that type, so the test has to come before the
    // call.
    if (v.IsObject()) {
        size_t n = 0;
        for (const auto& member : v.GetObject())
            n += member.name.GetStringLength() + Walk(member.value);
        return n;
    }
    if (v.IsArray()) {
        size_t n = 0;
        for (const auto& item : v.GetArray())
            n += Walk(item);
        return n;
    }
    return v.IsString() ? v.GetStringLength() : 1;
}

// An element is a small view into memory owned by the parser, so it is passed by value and must
// not outlive that parser.
size_t Walk(simdjson::dom::element v) {
    switch (v.type()) {
    case simdjson::dom::element_type::OBJECT: {
        size_t n = 0;
        for (const auto field : simdjson::dom::object(v))
            n += field.key.size() + Walk(field.value);
        return n;
    }
    case simdjson::dom::element_type::ARRAY: {
        size_t n = 0;
        for (const auto item : simdjson::dom::array(v))
            n += Walk(item);
        return n;
    }
    case simdjson::dom::element_type::STRING: return std::string_view(v).size();
    default: return 1;
    }
}

// The text is fetched before the loop, which keeps building it out of the measured time.
// state.range(0) needs a registered argument even when the document ignores it.
template <class Parse> void Run(benchmark::State& state, int which, Parse parse) {
    const std::string& text = Text(which, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

size_t Ours(const std::string& text) {
    // The parsed document is a temporary that lives until the full expression ends, so the root
    // stays valid during the walk. Freeing the document is timed too.
    return Walk(Json::Parse(text).Root());
}
size_t Rapid(const std::string& text) {
    rapidjson::Document document;
    // The flag asks for exactly rounded doubles, which costs more than RapidJSON's default
    // conversion.
    document.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    // A failed parse returns 0 instead of walking an incomplete document.
    return document.HasParseError() ? 0 : Walk(document);
}
size_t Simd(const std::string& text) {
    // A parser per document, as each of the others builds its document anew.
    simdjson::dom::parser parser;
    // value() throws if parsing failed. The parser is a named local because the walk still reads
    // its memory.
    return Walk(parser.parse(text.data(), text.size()).value());
}

void KX_Manifest(benchmark::State& s) { Run(s, 0, Ours); }
void RapidJSON_Manifest(benchmark::State& s) { Run(s, 0, Rapid); }
void simdjson_Manifest(benchmark::State& s) { Run(s, 0, Simd); }
void KX_Lookup(benchmark::State& s) { Run(s, 1, Ours); }
void RapidJSON_Lookup(benchmark::State& s) { Run(s, 1, Rapid); }
void simdjson_Lookup(benchmark::State& s) { Run(s, 1, Simd); }
void KX_Object(benchmark::State& s) { Run(s, 2, Ours); }
void RapidJSON_Object(benchmark::State& s) { Run(s, 2, Rapid); }

} // namespace

// The 0 only satisfies state.range(0), but it also becomes part of the name, which is why main
// looks for KX_Manifest/0.
BENCHMARK(KX_Manifest)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSON_Manifest)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjson_Manifest)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KX_Lookup)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSON_Lookup)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(simdjson_Lookup)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(KX_Object)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJSON_Object)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        // The names put together here must match the registered functions and their arguments:
        // "Lookup" becomes KX_Lookup/0 and RapidJSON_Lookup/0.
        for (const char* doc : {"Manifest", "Lookup"}) {
            r.PrintRatio(std::string("JSON ") + doc + ": KX / RapidJSON DOM", std::string("KX_") + doc + "/0",
                         std::string("RapidJSON_") + doc + "/0", "within 1.5x");
            r.PrintRatio(std::string("JSON ") + doc + ": KX / simdjson DOM", std::string("KX_") + doc + "/0",
                         std::string("simdjson_") + doc + "/0", "shown");
        }
        r.PrintRatio("JSON 100k members: KX / RapidJSON DOM", "KX_Object/100000", "RapidJSON_Object/100000",
                     "within 1.5x");
        // Ten times the members is about ten times the text, so a ratio well above 10 points to a
        // cost per member that grows with the object's size.
        r.PrintRatio("JSON time per 10x members, 1k->10k", "KX_Object/10000", "KX_Object/1000", "about 10x");
        r.PrintRatio("JSON time per 10x members, 10k->100k", "KX_Object/100000", "KX_Object/10000", "about 10x");
    });
}
