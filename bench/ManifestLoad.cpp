// Loading a manifest of 5k/50k/500k assets (restore + parse, as PackSys does) against the gzip
// decompression of the same file alone, and the time per 10x assets.
#include <benchmark/benchmark.h>

#include "support/BenchRatios.h"
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "packaging/CompressService.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/PackageManifest.h"

namespace {

// The manifest in its compressed form, plus what is needed to check the restored one. Both
// benchmarks read the same stored bytes, so their times can be divided by each other.
struct Fixture {
    std::vector<uint8_t> stored;
    size_t restoredSize = 0;
    int assets = 0;

    // At 25 assets per bundle, 5,000 assets give 200 bundles and 500,000 give 20,000; below 5,000
    // the floor of 200 applies.
    explicit Fixture(int assetCount) : assets(assetCount) {
        Engine::Debug::SetConsoleEnabled(false);
        PackSys::PackageManifest manifest("DefaultPackage", "2024.06.01");
        // One bundle per 25 assets, with hashes and names as varied as a real build's.
        const int bundles = std::max(200, assets / 25);
        // A fixed seed makes the generated manifest repeat from run to run. It must not be zero,
        // because these shifts and xors would then return zero forever.
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        const auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        for (int b = 0; b < bundles; ++b) {
            PackSys::BundleInfo bundle;
            bundle.fileName = "art_folder" + std::to_string(b) + "_" + std::to_string(next() % 100000000) + ".bundle";
            bundle.fileSize = 100000 + next() % 1000000;
            for (auto& byte : bundle.fileHash)
                byte = static_cast<uint8_t>(next());
            bundle.fileCRC = static_cast<uint32_t>(next());
            bundle.tags = {b % 3 ? "buildin" : "extra"};
            manifest.AddBundle(bundle);
        }
        // Assets go round the bundles in turn: with 200 bundles, asset 203 lands in folder3 and
        // refers to bundle 3. Passing the remainder as the bundle's index relies on bundles being
        // numbered from 0 in the order they were added.
        for (int a = 0; a < assets; ++a)
            manifest.AddAsset("Assets/ResourcesAB/Art/folder" + std::to_string(a % bundles) + "/asset_" +
                                  std::to_string(a) + "_" + std::to_string(next() % 10000) +
                                  (a % 2 ? ".prefab" : ".png"),
                              static_cast<uint32_t>(a % bundles));
        auto plain = manifest.Serialize();
        // Kept so that the decompression benchmark can allocate its whole output in advance.
        restoredSize = plain.size();
        stored = CompressService().ProcessManifest(plain);
    }
};

// try_emplace builds a fixture only when the size is new, the second argument going to its
// constructor. Inserting into a std::map moves no existing entry, so references returned earlier
// stay valid.
Fixture& TheFixture(int assets) {
    static std::map<int, Fixture> fixtures;
    return fixtures.try_emplace(assets, assets).first->second;
}


void BM_GzipDecompressAlone(benchmark::State& state) {
    auto& f = TheFixture(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out(f.restoredSize);
    for (auto _ : state) {
        z_stream stream{};
        // 15 is the largest window, 32 KiB, and adding 16 makes zlib expect a gzip header and
        // trailer.
        inflateInit2(&stream, 15 + 16);
        stream.next_in = f.stored.data();
        stream.avail_in = static_cast<uInt>(f.stored.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // With the whole input present and room for the whole output, one call is enough. Any
        // result but Z_STREAM_END means the stream was not fully restored.
        int code = inflate(&stream, Z_FINISH);
        inflateEnd(&stream);
        if (code != Z_STREAM_END) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Both benchmarks count compressed bytes, so their rates share one basis.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
    state.counters["stored_bytes"] = static_cast<double>(f.stored.size());
    state.counters["restored_bytes"] = static_cast<double>(f.restoredSize);
}

void BM_ManifestLoad(benchmark::State& state) {
    auto& f = TheFixture(static_cast<int>(state.range(0)));
    UnCompressService restore;
    for (auto _ : state) {
        // Decompression, parsing, the lookup and freeing the manifest all fall within the measured
        // time.
        auto manifest = PackSys::PackageManifest::Parse(restore.RestoreManifest(f.stored));
        // Guards against timing a load that yields only part of the assets.
        if (manifest.AssetCount() != static_cast<size_t>(f.assets)) state.SkipWithError("wrong asset count");
        benchmark::DoNotOptimize(manifest.FindAsset("Assets/ResourcesAB/Art/folder7/asset_7.prefab"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
}

} // namespace

BENCHMARK(BM_GzipDecompressAlone)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestLoad)->Arg(5000)->Arg(50000)->Arg(500000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        for (const char* assets : {"5000", "50000", "500000"})
            r.PrintRatio(std::string("manifest load / gzip decompression alone, ") + assets + " assets",
                         std::string("BM_ManifestLoad/") + assets, std::string("BM_GzipDecompressAlone/") + assets,
                         "within 2x");
        // A strictly linear load would show 10x, so the goal leaves a tenth for costs that grow
        // faster.
        r.PrintRatio("manifest time per 10x assets, 5k->50k", "BM_ManifestLoad/50000", "BM_ManifestLoad/5000",
                     "at most 11x");
        r.PrintRatio("manifest time per 10x assets, 50k->500k", "BM_ManifestLoad/500000", "BM_ManifestLoad/50000",
                     "at most 11x");
    });
}
