// Bundle deltas: applying one (base + delta into a new file, as the downloader does before hashing)
// against a plain copy of the same output bytes through the same mapped-file writes, and the delta sizes
// kx-pack makes for 1%, 5% and 25% of a 20 MiB bundle changed, against the bytes that changed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>

#include "platform/packages/BundleDelta.h"
#include "platform/packages/FileIO.h"
#include "support/BenchRatios.h"

namespace {

namespace fs = std::filesystem;

// Times the rebuilding of a bundle from its base and a delta, and sets it against a memory copy
// between mapped files of the same size. Fixture makes the inputs once, on first use: a random
// base, and for each percentage a changed target and its delta, all in one temporary folder. Both
// benchmarks read those files and write their output beside them. main prints the ratios and delta
// sizes, and removes the folder last.
constexpr size_t BundleSize = 20u << 20;

// The same seed gives the same bytes, so runs can be compared. Bytes are filled eight at a time; a
// remainder at the end stays zero.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

// `percent` of the bundle replaced, in ten runs spread over it: edits to several assets.
std::vector<uint8_t> Changed(std::vector<uint8_t> bytes, int percent) {
    // Each of the ten runs is a tenth of the share, hence 1000: 1% of 20 MiB gives runs of 20971
    // bytes. A run plus the 4096 offset must fit in a tenth of the bundle; at 25% that is 528384
    // of 2097152.
    const size_t run = bytes.size() * static_cast<size_t>(percent) / 1000;
    const auto fresh = RandomBytes(run * 10, 1000 + static_cast<uint64_t>(percent));
    for (size_t i = 0; i < 10; ++i)
        std::memcpy(bytes.data() + i * (bytes.size() / 10) + 4096, fresh.data() + i * run, run);
    return bytes;
}

struct Case {
    fs::path delta;
    fs::path target;
    size_t deltaSize = 0;
    // The share the percentage stands for, not a count of replaced bytes: 209715 at 1%, where the
    // ten rounded-down runs make 209710.
    size_t changed = 0;
};

struct Setup {
    fs::path root;
    fs::path base;
    std::map<int, Case> cases;
};

// An empty result means success. Anything else aborts, since no benchmark can run without its
// inputs.
void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    if (!PackSys::WriteFileAtomically(path, bytes).empty()) std::abort();
}

// The static is built by the first caller, and later calls get the same files. Benchmarks call
// this before their timed loop, so making the deltas is not measured.
Setup& Fixture() {
    static Setup setup = [] {
        Setup s;
        std::string pattern = (fs::temp_directory_path() / "kx-bench-delta-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
        // string.
        s.root = mkdtemp(pattern.data());
        const auto base = RandomBytes(BundleSize, 1);
        s.base = s.root / "base";
        Write(s.base, base);
        for (int percent : {1, 5, 25}) {
            const auto target = Changed(base, percent);
            const auto delta = PackSys::MakeBundleDelta(base, target);
            Case c{s.root / ("delta" + std::to_string(percent)), s.root / ("target" + std::to_string(percent)),
                   delta.size(), BundleSize * static_cast<size_t>(percent) / 100};
            Write(c.delta, delta);
            Write(c.target, target);
            s.cases[percent] = c;
        }
        return s;
    }();
    return setup;
}

void BM_DeltaApply(benchmark::State& state) {
    auto& setup = Fixture();
    // at() throws for a percentage Fixture did not prepare, so the Arg values below must match its
    // list.
    const Case& c = setup.cases.at(static_cast<int>(state.range(0)));
    const auto output = setup.root / "applied";
    for (auto _ : state) {
        const auto error = PackSys::ApplyBundleDelta(setup.base, c.delta, output, BundleSize);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BundleSize));
    state.counters["delta_bytes"] = static_cast<double>(c.deltaSize);
    state.counters["delta_per_changed_byte"] = static_cast<double>(c.deltaSize) / static_cast<double>(c.changed);
}
// Wall time is used because waiting for the disk does not show up in CPU time.
BENCHMARK(BM_DeltaApply)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the finished bundle copied into a new file the way the apply writes it (mapped, sized,
// flushed), so the difference is the decoding.
void BM_PlainCopy(benchmark::State& state) {
    auto& setup = Fixture();
    // Any case would do: the targets are all BundleSize long, and a copy costs the same whatever
    // the bytes are.
    const auto& source = setup.cases.at(5).target;
    const auto output = setup.root / "copied";
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The new file is empty, and writing to a mapping past the end of its file raises SIGBUS,
        // so it must get its full size before the copy.
        if (in < 0 || out < 0 || ::ftruncate(out, BundleSize) != 0) std::abort();
        void* from = ::mmap(nullptr, BundleSize, PROT_READ, MAP_PRIVATE, in, 0);
        // MAP_SHARED carries the writes through to the file; a private mapping would keep them in
        // memory.
        void* to = ::mmap(nullptr, BundleSize, PROT_READ | PROT_WRITE, MAP_SHARED, out, 0);
        std::memcpy(to, from, BundleSize);
        ::msync(to, BundleSize, MS_SYNC);
        ::fsync(out);
        ::munmap(from, BundleSize);
        ::munmap(to, BundleSize);
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BundleSize));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int status = KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        for (int percent : {1, 5, 25})
            r.PrintRatio("delta apply throughput / plain copy, " + std::to_string(percent) + "% changed",
                         "BM_DeltaApply/" + std::to_string(percent), "BM_PlainCopy", ">= 0.3x", true);
        for (const auto& [percent, c] : Fixture().cases)
            std::printf("delta size, %d%% of 20 MiB changed: %zu bytes for %zu changed, %.3fx (goal: <= 1.5x)\n",
                        percent, c.deltaSize, c.changed,
                        static_cast<double>(c.deltaSize) / static_cast<double>(c.changed));
    });
    // This has to follow the run, which still reads the files. With the error code a failed
    // removal neither throws nor changes the exit status.
    std::error_code ec;
    fs::remove_all(Fixture().root, ec);
    return status;
}
