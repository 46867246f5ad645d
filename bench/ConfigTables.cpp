// A lazy table of 10,000 item records of about 1.2 KB each: loading its index, and reading every key
// (every group decompressed and decoded into C++ records), against the gzip decompression of the same
// groups alone, the limit of any lazy table; the same at 1k and 100k records (time per 10x).
// Against Mono: the peer bench's script (KX_MONO_BENCH, by default ../shared/tools/mono-config-bench/run.sh
// beside the repository) writes its two tables, a lazy 10k and an eager 2k, and times Mono on them; the
// same files are then loaded here and the records per second compared, and Mono's lazy table is also
// held against the gzip decompression of its own groups.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/BenchRatios.h"
#include "support/LazyBlobWriter.h"
#include "support/GameRecords.h"
#include "support/PayloadWriter.h"
#include "framework/core/Config.h"
#include "platform/zip/Gzip.h"

namespace {

using NrbfTest::PayloadWriter;
using B = Nrbf::BinaryType;
using P = Nrbf::PrimitiveType;
using R = Nrbf::RecordType;
using Member = PayloadWriter::Member;

// Builds lazy tables of serialized item records in memory, takes others from files that the Mono
// bench writes, and times loading and reading them through KX::Config. ItemPayload makes one
// record, TheBlob packs the records into gzip groups behind an index and caches the table by
// record count, and the gzip baselines find the same groups again through that index. Mono runs
// the peer script once and keeps its folder and rates, so main calls it before any benchmark is
// timed. After the run, main's callback turns the collected times into ratios and removes the Mono
// folder.
constexpr int RecordCount = 10000;
constexpr int RecordsPerGroup = 32;

const char* const GameDataLibrary = "GameData, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
const char* const IntList =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";
const char* const NullableDecimal =
    "System.Nullable`1[[System.Decimal, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

// One record as the serializer lays it out: the record's class with its member types, value types and
// strings inline, the other objects after it.
std::vector<std::uint8_t> ItemPayload(int i) {
    // Object ids tie the parts together: 1 is the record and 2 the library, while 4, 6, 7 and 8
    // are only referenced here and written after the record's own values. An id must be used for
    // one object only, and each reference needs its object before End.
    PayloadWriter w;
    w.Header(1).Library(2, GameDataLibrary);
    // The values below carry no names, so they must follow in exactly this member order and with
    // these widths. A member added or moved here needs the same change in the writes that follow.
    w.Class(1, "GameData.ItemRecord",
            {Member::Primitive("id", P::Int32),
             Member::Of("name", B::String),
             {"tags", B::PrimitiveArray, P::Int32, {}, 0},
             Member::Primitive("weight", P::Single),
             Member::Primitive("price", P::Double),
             Member::Primitive("serial", P::Int64),
             Member::Primitive("tradable", P::Boolean),
             {"kind", B::Class, P::Null, "GameData.ItemKind", 2},
             {"mainStat", B::Class, P::Null, "GameData.Stat", 2},
             {"dropLevels", B::SystemClass, P::Null, IntList, 0},
             Member::Of("aliases", B::StringArray),
             Member::Of("note", B::String),
             Member::Primitive("stackLimit", P::Byte),
             Member::Primitive("sortOrder", P::Int16),
             Member::Primitive("grade", P::Char),
             Member::Primitive("flags", P::UInt32),
             Member::Primitive("uid", P::UInt64),
             {"cost", B::SystemClass, P::Null, NullableDecimal, 0}},
            2);
    // Raw writes the argument's own type, so the C++ type of each expression has to match its
    // member: float for weight, double for price, int64 for serial. For i = 10 the id is 100010,
    // the weight 1.5 + 3 = 4.5 and the price 29.99.
    w.Int(100000 + i).String(3, "精钢长剑·第" + std::to_string(i) + "号").Reference(4);
    w.Raw(1.5f + static_cast<float>(i % 7))
        .Raw(19.99 + i)
        .Raw(std::int64_t{9007199254740993} + i)
        .Byte(i % 2);
    // The enum is a value type, so its class record stands inline in the place of the member,
    // where mainStat, dropLevels and aliases have only a reference.
    w.Class(-5, "GameData.ItemKind", {Member::Primitive("value__", P::Int32)}, 2).Int(i % 5);
    w.Reference(6).Reference(7).Reference(8);
    w.String(9, "活动期间掉落，品质随机。Dropped during the event " + std::to_string(i) +
                    "; forging raises its attack by " + std::to_string(i % 97) +
                    " points. 可在铁匠铺强化，最多十次。Ten upgrades at most.");
    // stackLimit, sortOrder, grade and flags follow in that order. The casts fix the widths at 2
    // and 4 bytes, and the unsigned product simply wraps modulo 2^32.
    w.Byte(99)
        .Raw(static_cast<std::int16_t>(i % 1000))
        .Byte('A' + i % 26)
        .Raw(std::uint32_t(i) * 2654435761u);
    w.Raw(std::uint64_t(i) * 0x9E3779B97F4A7C15ull);
    // A nullable decimal that has a value is written as a typed primitive: the type tag first,
    // then the number as text, such as "10.50" for i = 10.
    w.Record(R::MemberPrimitiveTyped)
        .Byte(static_cast<std::uint8_t>(P::Decimal))
        .Text(std::to_string(i) + ".50");
    w.PrimitiveArray(4, 4, P::Int32).Int(i % 3).Int(i % 11).Int(i % 13).Int(7);
    w.Class(6, "GameData.Stat", {Member::Of("name", B::String), Member::Primitive("value", P::Int32)}, 2);
    w.String(10, "攻击力").Int(10 + i % 90);
    w.Class(7, IntList,
            {{"_items", B::PrimitiveArray, P::Int32, {}, 0},
             Member::Primitive("_size", P::Int32),
             Member::Primitive("_version", P::Int32)},
            0);
    // _items is the array with id 11, written last. It has room for four values but _size is 3, so
    // the list holds 1, 5 and 10, and the final 0 is spare capacity that a reader must not return.
    w.Reference(11).Int(3).Int(3);
    // The null in the middle makes the reader handle an empty slot between two real strings.
    w.StringArray(8, 3).String(12, "sword " + std::to_string(i)).Null().String(13, "长剑");
    w.PrimitiveArray(11, 4, P::Int32).Int(1).Int(5).Int(10).Int(0);
    return w.End().bytes;
}

struct Blob {
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> keys;
    std::vector<std::pair<std::size_t, std::size_t>> groups; // where each gzip group lies
    // Sum of the payload sizes before compression. It is the basis of the bytes per second that
    // Count reports.
    std::size_t recordBytes = 0;
};

const Blob& TheBlob(int recordCount = RecordCount) {
    // Map nodes do not move, so a reference handed out earlier stays valid when a table of another
    // size is added. Benchmarks fetch their table before the timed loop, which keeps the building
    // out of the figures.
    static std::map<int, Blob> blobs;
    if (const auto found = blobs.find(recordCount); found != blobs.end()) return found->second;
    return blobs[recordCount] = [recordCount] {
        Blob b;
        ConfigTest::LazyBlobWriter writer;
        std::vector<ConfigTest::LazyRecord> group;
        for (int i = 0; i < recordCount; ++i) {
            group.push_back({i, ItemPayload(i)});
            b.keys.push_back(i);
            b.recordBytes += group.back().payload.size();
            // A group closes when it is full or when the records run out. With 10,000 records that
            // gives 312 groups of 32 and a last one of 16.
            if (group.size() == RecordsPerGroup || i + 1 == recordCount) {
                writer.Group(group);
                group.clear();
            }
        }
        b.bytes = writer.Blob();
        // Every key's group, from the index: offset 4 + headLen + group offset, group length.
        const std::size_t head = 4 + b.keys.size() * 20;
        // Keys were added in group order, so the first key of each group is enough: entries 0, 32,
        // 64 and so on. An entry takes 20 bytes, with the group's offset at byte 4 and its length
        // at byte 8. For 10,000 keys the groups start at byte 4 + 200,000 = 200,004.
        for (std::size_t k = 0; k < b.keys.size(); k += RecordsPerGroup) {
            std::int32_t groupOffset, groupLength;
            std::memcpy(&groupOffset, b.bytes.data() + 4 + k * 20 + 4, 4);
            std::memcpy(&groupLength, b.bytes.data() + 4 + k * 20 + 8, 4);
            b.groups.emplace_back(head + static_cast<std::size_t>(groupOffset),
                                  static_cast<std::size_t>(groupLength));
        }
        return b;
    }();
}

class ItemTable : public KX::Config<GameData::ItemRecord> {
public:
    ItemTable() : Config(GameData::Records()) {}
};

// Fits only benchmarks that go through the default table of RecordCount records once per
// iteration. Rates are in uncompressed payload bytes, so the baseline and the full read can be
// compared directly.
void Count(benchmark::State& state) {
    const Blob& blob = TheBlob();
    state.SetItemsProcessed(state.iterations() * RecordCount);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.recordBytes));
    state.counters["recordBytes"] = static_cast<double>(blob.recordBytes) / RecordCount;
    state.counters["blobMB"] = static_cast<double>(blob.bytes.size()) / 1e6;
}

// The baseline: the same groups decompressed with the same gzip code, nothing decoded.
void GzipAlone(benchmark::State& state) {
    const Blob& blob = TheBlob();
    for (auto _ : state) {
        for (const auto& [offset, length] : blob.groups)
            benchmark::DoNotOptimize(Gzip::Decompress(std::span(blob.bytes).subspan(offset, length)));
    }
    Count(state);
}
BENCHMARK(GzipAlone)->Unit(benchmark::kMillisecond);

void LoadIndex(benchmark::State& state) {
    const Blob& blob = TheBlob();
    for (auto _ : state) {
        state.PauseTiming();
        // Deserialize takes the bytes over, so each iteration needs a fresh copy, made while the
        // clock is stopped. The table goes out of scope with the clock running again, so its
        // destruction is counted.
        auto bytes = blob.bytes;
        ItemTable table;
        state.ResumeTiming();
        table.Deserialize(std::move(bytes), true);
        benchmark::DoNotOptimize(table);
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(LoadIndex)->Unit(benchmark::kMillisecond);

// What a game pays for a table it reads whole and then reloads: load, every key, and the destruction.
void LoadReadEveryKeyAndDestroyEach(benchmark::State& state, const Blob& blob) {
    for (auto _ : state) {
        state.PauseTiming();
        auto bytes = blob.bytes;
        // Held by pointer so that the construction stays outside the timing while reset puts the
        // destruction inside it, before the next iteration pauses the clock.
        auto table = std::make_unique<ItemTable>();
        state.ResumeTiming();
        table->Deserialize(std::move(bytes), true);
        for (const auto key : blob.keys)
            benchmark::DoNotOptimize(table->GetConfig(key));
        table.reset();
    }
}

void LoadReadEveryKeyAndDestroy(benchmark::State& state) {
    LoadReadEveryKeyAndDestroyEach(state, TheBlob());
    Count(state);
}
BENCHMARK(LoadReadEveryKeyAndDestroy)->Unit(benchmark::kMillisecond);

void LoadReadEveryKeyScaling(benchmark::State& state) {
    LoadReadEveryKeyAndDestroyEach(state, TheBlob(static_cast<int>(state.range(0))));
    // Count would assume RecordCount records, so the items are set from the argument here.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadReadEveryKeyScaling)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Mono's tables and its records per second, from the peer bench run at the start of this program.
struct MonoRun {
    std::filesystem::path folder;
    std::map<std::string, double> recordsPerSecond; // "lazy-10000", "eager-2000"
};

MonoRun RunMono() {
    MonoRun run;
    const char* script = std::getenv("KX_MONO_BENCH");
    const std::string path = script ? script : KX_SOURCE_DIR "/../shared/tools/mono-config-bench/run.sh";
    // Without the script the run comes back with an empty folder and no rates. The Mono benchmarks
    // then find no tables and skip, and PrintAgainstMono reports that nothing was measured.
    if (!std::filesystem::exists(path)) {
        std::printf("Mono peer bench not found at %s (set KX_MONO_BENCH)\n", path.c_str());
        return run;
    }
    // The process id keeps the tables of two runs at the same time apart.
    run.folder = std::filesystem::temp_directory_path() / ("kx-mono-tables-" + std::to_string(getpid()));
    const std::string command = "sh '" + path + "' '" + run.folder.string() + "' 5 2>&1";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return run;
    char line[1024];
    while (std::fgets(line, sizeof line, out)) {
        std::fputs(line, stdout);
        char table[64];
        double rate = 0;
        // Lines are echoed as they come, and only those with both a table name and a number are
        // kept: "mono lazy-10000: 25000 records/s" stores 25000 under "lazy-10000". The width 63
        // leaves room for the terminating zero in table. A later line for the same table replaces
        // the earlier rate.
        if (std::sscanf(line, "mono %63[^:]: %lf records/s", table, &rate) == 2) run.recordsPerSecond[table] = rate;
    }
    pclose(out);
    return run;
}

const MonoRun& Mono() {
    static const MonoRun run = RunMono();
    return run;
}

// A file that cannot be opened gives an empty vector, not an error, so callers check the size
// before they use the bytes.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keys of a lazy table and where its groups lie, from its index.
struct LazyIndex {
    std::vector<std::int32_t> keys;
    // Many keys point to the same group. The set keeps each group once, so the baseline does not
    // decompress it again for every key in it.
    std::set<std::pair<std::size_t, std::size_t>> groups; // offset in the blob, length
};

// The blob must hold at least the 4 bytes of the head length, which the callers check first.
// Entries are read as long as a whole one fits in the head: a length of 40 gives the entries at 4
// and 24, and stops at 44.
LazyIndex ReadLazyIndex(const std::vector<std::uint8_t>& blob) {
    LazyIndex index;
    std::int32_t headLength = 0;
    std::memcpy(&headLength, blob.data(), 4);
    for (std::size_t at = 4; at + 20 <= 4 + static_cast<std::size_t>(headLength); at += 20) {
        std::int32_t fields[3];
        std::memcpy(fields, blob.data() + at, sizeof fields);
        index.keys.push_back(fields[0]);
        index.groups.emplace(4 + static_cast<std::size_t>(headLength) + static_cast<std::size_t>(fields[1]),
                             static_cast<std::size_t>(fields[2]));
    }
    return index;
}

// The limit of any lazy load of Mono's table: its groups decompressed with the same gzip code, nothing
// decoded.
void MonoLazy10000GzipAlone(benchmark::State& state) {
    const auto blob = ReadFile(Mono().folder / "lazy-10000.bin");
    if (blob.size() < 4) return state.SkipWithError("no Mono tables");
    const LazyIndex index = ReadLazyIndex(blob);
    for (auto _ : state) {
        for (const auto& [offset, length] : index.groups)
            benchmark::DoNotOptimize(Gzip::Decompress(std::span(blob).subspan(offset, length)));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(index.keys.size()));
}
BENCHMARK(MonoLazy10000GzipAlone)->Unit(benchmark::kMillisecond);

void MonoLazy10000(benchmark::State& state) {
    const auto blob = ReadFile(Mono().folder / "lazy-10000.bin");
    if (blob.size() < 4) return state.SkipWithError("no Mono tables");
    const std::vector<std::int32_t> keys = ReadLazyIndex(blob).keys;
    for (auto _ : state) {
        state.PauseTiming();
        auto bytes = blob;
        auto table = std::make_unique<ItemTable>();
        state.ResumeTiming();
        table->Deserialize(std::move(bytes), true);
        // A missing record ends the benchmark with an error, so a table that was only partly read
        // never yields a time that looks fast.
        for (const auto key : keys)
            if (!table->GetConfig(key)) return state.SkipWithError("a record is missing");
        table.reset();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
    state.counters["records"] = static_cast<double>(keys.size());
}
BENCHMARK(MonoLazy10000)->Unit(benchmark::kMillisecond);

void MonoEager2000(benchmark::State& state) {
    const auto blob = ReadFile(Mono().folder / "eager-2000.bin");
    if (blob.empty()) return state.SkipWithError("no Mono tables");
    std::size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bytes = blob; // handed over, as the lazy benches do and a game does
        state.ResumeTiming();
        // Built after the clock resumes, so construction, the full load and the destruction at the
        // end of the scope are all timed. The false passed to Deserialize sets this load apart
        // from the lazy ones, which pass true.
        KX::Config<Nrbf::Record> table(GameData::Records());
        table.Deserialize(std::move(bytes), false);
        records = table.GetAllKeys().size();
        benchmark::DoNotOptimize(table);
    }
    // PrintAgainstMono is given a fixed 2000 for this table, so a different count would make its
    // ratio wrong.
    if (records != 2000) state.SkipWithError("not 2000 records");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records));
}
BENCHMARK(MonoEager2000)->Unit(benchmark::kMillisecond);

// KX's records per second over Mono's, repetition by repetition.
void PrintAgainstMono(const KXBench::RatioReporter& r, const std::string& benchmark, const std::string& table,
                      double records) {
    const auto* times = r.Times(benchmark);
    const auto mono = Mono().recordsPerSecond.find(table);
    if (!times || times->empty() || mono == Mono().recordsPerSecond.end()) {
        std::printf("%s: KX / Mono: not measured in this run\n", table.c_str());
        return;
    }
    std::vector<double> ratios;
    // Each repetition is held against the one rate Mono printed. With 10,000 records in 20 ms, KX
    // reads 500,000 records/s, and against 25,000 for Mono that is 20x.
    for (const double ms : *times)
        ratios.push_back(records / (ms / 1e3) / mono->second);
    std::sort(ratios.begin(), ratios.end());
    // After sorting, the ends are the minimum and maximum. The middle element is the median, or
    // the upper of the two middle ones when the count is even.
    std::printf("%s: KX records/s / Mono records/s: %.2fx-%.2fx-%.2fx (min-median-max over %zu repetitions; "
                "goal: at least 15x)\n",
                table.c_str(), ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
}

} // namespace

int main(int argc, char** argv) {
    // Runs the peer script to its end first, so that it does not compete with the benchmarks for
    // the processor.
    Mono();
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("lazy table, load + read every key + destroy / gzip alone", "LoadReadEveryKeyAndDestroy",
                     "GzipAlone", "at most 2.5x");
        r.PrintRatio("Mono's lazy table, load + read every key + destroy / gzip alone", "MonoLazy10000",
                     "MonoLazy10000GzipAlone", "at most 2.5x");
        // Both sizes use the same group size, so a cost that grows in step with the records shows
        // up as 10x, and anything clearly above it means the time per record rises with the table.
        r.PrintRatio("config time per 10x records, 1k->10k", "LoadReadEveryKeyScaling/10000",
                     "LoadReadEveryKeyScaling/1000", "about 10x");
        r.PrintRatio("config time per 10x records, 10k->100k", "LoadReadEveryKeyScaling/100000",
                     "LoadReadEveryKeyScaling/10000", "about 10x");
        PrintAgainstMono(r, "MonoLazy10000", "lazy-10000", 10000);
        PrintAgainstMono(r, "MonoEager2000", "eager-2000", 2000);
        // Done last, since the benchmarks read the tables from this folder. An empty path means
        // the script was not found and there is nothing to remove.
        if (!Mono().folder.empty()) std::filesystem::remove_all(Mono().folder);
    });
}
