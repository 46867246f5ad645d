// A lazy table of 10,000 item records of about 1.2 KB each: loading its index, and reading every key
// (every group decompressed and decoded into C++ records), against the gzip decompression of the same
// groups alone, the limit of any lazy table.
#include <benchmark/benchmark.h>

#include <cstring>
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

// Encodes the records once in memory, then times three ways of using the result. ItemPayload
// writes one record, and TheBlob packs the records into groups, keeps the finished bytes and reads
// the index back to learn where each group lies. GzipAlone walks those group positions, while the
// other two benchmarks give a fresh copy of the bytes to an ItemTable. main compares two of them
// by their registered names, so a renamed benchmark needs its string there changed too.
constexpr int RecordCount = 10000;
// 10,000 records make 312 full groups and a last one of 16, so 313 in all.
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
    PayloadWriter w;
    w.Header(1).Library(2, GameDataLibrary);
    // The values written below carry no member names, so they must follow this list in its exact
    // order and with its types. A member added here needs its value at the same place below.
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
    w.Int(100000 + i).String(3, "精钢长剑·第" + std::to_string(i) + "号").Reference(4);
    // Each argument has the C++ type of its member: float, double, 64-bit integer. The serial
    // starts at 2^53 + 1, the first whole number a double can't hold, so a decoder that went
    // through double would change it.
    w.Raw(1.5f + static_cast<float>(i % 7))
        .Raw(19.99 + i)
        .Raw(std::int64_t{9007199254740993} + i)
        .Byte(i % 2);
    // The enum value stands inline, and nothing refers to its id -5. Objects 4, 6, 7 and 8 are
    // only referenced at their members and follow after the record's last value.
    w.Class(-5, "GameData.ItemKind", {Member::Primitive("value__", P::Int32)}, 2).Int(i % 5);
    w.Reference(6).Reference(7).Reference(8);
    w.String(9, "活动期间掉落，品质随机。Dropped during the event " + std::to_string(i) +
                    "; forging raises its attack by " + std::to_string(i % 97) +
                    " points. 可在铁匠铺强化，最多十次。Ten upgrades at most.");
    // The grade runs from A to Z, which take one byte each in UTF-8, so a single Byte can hold the
    // Char.
    w.Byte(99)
        .Raw(static_cast<std::int16_t>(i % 1000))
        .Byte('A' + i % 26)
        .Raw(std::uint32_t(i) * 2654435761u);
    // Unsigned products wrap, here at 2^64 and for the flags above at 2^32: i = 2 gives flags of
    // 5308871522 - 4294967296 = 1013904226.
    w.Raw(std::uint64_t(i) * 0x9E3779B97F4A7C15ull);
    // A boxed nullable that has a value is just that value, so the record names the primitive type
    // itself before the data. The decimal travels as text, "7.50" for i = 7.
    w.Record(R::MemberPrimitiveTyped)
        .Byte(static_cast<std::uint8_t>(P::Decimal))
        .Text(std::to_string(i) + ".50");
    // Object 4 with four elements, the tags: i = 100 gives 1, 1, 9, 7.
    w.PrimitiveArray(4, 4, P::Int32).Int(i % 3).Int(i % 11).Int(i % 13).Int(7);
    w.Class(6, "GameData.Stat", {Member::Of("name", B::String), Member::Primitive("value", P::Int32)}, 2);
    w.String(10, "攻击力").Int(10 + i % 90);
    w.Class(7, IntList,
            {{"_items", B::PrimitiveArray, P::Int32, {}, 0},
             Member::Primitive("_size", P::Int32),
             Member::Primitive("_version", P::Int32)},
            0);
    // The list's backing array, object 11, has four slots but _size is 3, so the list holds 1, 5,
    // 10 and the final 0 is spare capacity.
    w.Reference(11).Int(3).Int(3);
    w.StringArray(8, 3).String(12, "sword " + std::to_string(i)).Null().String(13, "长剑");
    w.PrimitiveArray(11, 4, P::Int32).Int(1).Int(5).Int(10).Int(0);
    return w.End().bytes;
}

struct Blob {
    std::vector<std::uint8_t> bytes;
    // In the order written, which the index walk in TheBlob takes to be the order of the index
    // rows too.
    std::vector<std::int32_t> keys;
    std::vector<std::pair<std::size_t, std::size_t>> groups; // where each gzip group lies
    // Sum of the payload sizes before compression.
    std::size_t recordBytes = 0;
};

const Blob& TheBlob() {
    // Built on the first call and shared from then on. The benchmarks call this before their
    // loops, so the building is never timed.
    static const Blob blob = [] {
        Blob b;
        ConfigTest::LazyBlobWriter writer;
        std::vector<ConfigTest::LazyRecord> group;
        for (int i = 0; i < RecordCount; ++i) {
            group.push_back({i, ItemPayload(i)});
            b.keys.push_back(i);
            b.recordBytes += group.back().payload.size();
            // The second condition writes out the last group, which has only 16 records and never
            // reaches the full size.
            if (group.size() == RecordsPerGroup || i + 1 == RecordCount) {
                writer.Group(group);
                group.clear();
            }
        }
        b.bytes = writer.Blob();
        // Every key's group, from the index: offset 4 + headLen + group offset, group length.
        const std::size_t head = 4 + b.keys.size() * 20;
        // Keys of one group share its offset and length, so the row of the group's first key is
        // enough. For k = 32 the row starts at 4 + 640 = 644, with the offset at 648 and the
        // length at 652.
        for (std::size_t k = 0; k < b.keys.size(); k += RecordsPerGroup) {
            std::int32_t groupOffset, groupLength;
            std::memcpy(&groupOffset, b.bytes.data() + 4 + k * 20 + 4, 4);
            std::memcpy(&groupLength, b.bytes.data() + 4 + k * 20 + 8, 4);
            b.groups.emplace_back(head + static_cast<std::size_t>(groupOffset),
                                  static_cast<std::size_t>(groupLength));
        }
        return b;
    }();
    return blob;
}

class ItemTable : public KX::Config<GameData::ItemRecord> {
public:
    ItemTable() : Config(GameData::Records()) {}
};

// Call it after the timing loop, when the iteration count is final. Bytes are counted
// uncompressed, which gives the benchmarks that use it the same unit.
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
        // Deserialize takes its bytes by move, so each round needs its own copy, made while the
        // clock stands still.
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
void LoadReadEveryKeyAndDestroy(benchmark::State& state) {
    const Blob& blob = TheBlob();
    for (auto _ : state) {
        state.PauseTiming();
        auto bytes = blob.bytes;
        // Held by pointer so that reset() below can destroy the table at a fixed point, inside the
        // timed part.
        auto table = std::make_unique<ItemTable>();
        state.ResumeTiming();
        table->Deserialize(std::move(bytes), true);
        // Keys ascend, so the 32 keys of a group are asked for one after another.
        for (const auto key : blob.keys)
            benchmark::DoNotOptimize(table->GetConfig(key));
        table.reset();
    }
    Count(state);
}
BENCHMARK(LoadReadEveryKeyAndDestroy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("lazy table, load + read every key + destroy / gzip alone", "LoadReadEveryKeyAndDestroy",
                     "GzipAlone", "within 2x");
    });
}
