// Loading a manifest of 50,000 assets (restore + parse, as PackSys does) against the gzip decompression
// of the same file alone.
#include <benchmark/benchmark.h>

#include "support/BenchRatios.h"
#include <zlib.h>

#include <cstdio>

#include "packaging/CompressService.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/PackageManifest.h"

namespace {

// Holds one manifest in its stored, compressed form together with its plain size. Both benchmarks
// read these same bytes, so their times can be divided by each other.
struct Fixture {
    std::vector<uint8_t> stored;
    size_t restoredSize = 0;

    Fixture() {
        Engine::Debug::SetConsoleEnabled(false);
        PackSys::PackageManifest manifest("DefaultPackage", "2024.06.01");
        for (int b = 0; b < 2000; ++b) {
            PackSys::BundleInfo bundle;
            bundle.fileName = "art_folder" + std::to_string(b) + "_3f9a2c1b7d4e5f60.bundle";
            bundle.fileSize = 100000 + static_cast<uint64_t>(b);
            bundle.fileHash.fill(static_cast<uint8_t>(b));
            // The product is unsigned and wraps at 2^32: bundle 2 gets 5308871522 - 4294967296 =
            // 1013904226.
            bundle.fileCRC = static_cast<uint32_t>(b * 2654435761u);
            bundle.tags = {b % 3 ? "buildin" : "extra"};
            manifest.AddBundle(bundle);
        }
        // Spreads the assets evenly, 25 to each of the 2,000 bundles. Asset 7 falls in folder7
        // and, being odd, ends in .prefab, which is the path BM_ManifestLoad looks up.
        for (int a = 0; a < 50000; ++a)
            manifest.AddAsset("Assets/ResourcesAB/Art/folder" + std::to_string(a % 2000) + "/asset_" +
                                  std::to_string(a) + (a % 2 ? ".prefab" : ".png"),
                              static_cast<uint32_t>(a % 2000));
        auto plain = manifest.Serialize();
        restoredSize = plain.size();
        stored = CompressService().ProcessManifest(plain);
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so making the
// manifest is not measured.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}


void BM_GzipDecompressAlone(benchmark::State& state) {
    auto& f = TheFixture();
    // Sized to the exact plain length, so a single inflate call can finish, and allocated once
    // outside the loop.
    std::vector<uint8_t> out(f.restoredSize);
    for (auto _ : state) {
        z_stream stream{};
        // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer.
        inflateInit2(&stream, 15 + 16);
        stream.next_in = f.stored.data();
        stream.avail_in = static_cast<uInt>(f.stored.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        int code = inflate(&stream, Z_FINISH);
        // Runs before the code is checked, so a failed pass also frees its stream state.
        inflateEnd(&stream);
        if (code != Z_STREAM_END) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
    state.counters["stored_bytes"] = static_cast<double>(f.stored.size());
    state.counters["restored_bytes"] = static_cast<double>(f.restoredSize);
}

void BM_ManifestLoad(benchmark::State& state) {
    auto& f = TheFixture();
    UnCompressService restore;
    for (auto _ : state) {
        // The manifest lives for one pass, so destroying it is timed too.
        auto manifest = PackSys::PackageManifest::Parse(restore.RestoreManifest(f.stored));
        if (manifest.AssetCount() != 50000) state.SkipWithError("wrong asset count");
        benchmark::DoNotOptimize(manifest.FindAsset("Assets/ResourcesAB/Art/folder7/asset_7.prefab"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.stored.size()));
}

} // namespace

BENCHMARK(BM_GzipDecompressAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManifestLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("manifest load / gzip decompression alone", "BM_ManifestLoad", "BM_GzipDecompressAlone",
                     "within 2x");
    });
}
