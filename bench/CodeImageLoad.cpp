// Loading a code image from its bytes (copy into a sealed in-memory file, header check, dlopen of the
// file, registration entry) against the limit: dlopen (and dlclose) of the same library from a file on
// disk, plus the copy of the bytes into fresh memory. A small image (the demo's Game) and one of about 20 MB.
// Loaded images stay for the process, so the from-bytes runs take a fixed, small number of iterations.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/log/Debug.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/hotupdate/RuntimeApi.h"

namespace {

std::string ImagePath(const char* name) {
    return std::string(KX_BENCH_IMAGES) + "/" + name + ".dll";
}

std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Prepare() {
    Engine::Debug::SetConsoleEnabled(false);
    // Game needs its Bind and the metadata image before it; the first load of each is not timed.
    static bool ready = false;
    if (!ready) {
        ready = true;
        HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(Read(ImagePath("GameData")),
                                                          HotUpdate::HomologousImageMode::SuperSet);
        HotUpdate::Assembly::Load("Bind", Read(ImagePath("Bind")), {});
    }
}

void FromBytes(benchmark::State& state, const char* name) {
    Prepare();
    const auto bytes = Read(ImagePath(name));
    for (auto _ : state)
        benchmark::DoNotOptimize(HotUpdate::Assembly::Load(name, bytes, {}));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void DlopenFile(benchmark::State& state, const char* name) {
    Prepare();
    const auto path = ImagePath(name);
    for (auto _ : state) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) state.SkipWithError(dlerror());
        benchmark::DoNotOptimize(dlsym(handle, "KXHotUpdateRegister"));
        dlclose(handle);
    }
}

// The copy into memory the loader can map: into fresh pages, as a new in-memory file has.
void CopyBytes(benchmark::State& state, const char* name) {
    const auto bytes = Read(ImagePath(name));
    for (auto _ : state) {
        void* copy = mmap(nullptr, bytes.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memcpy(copy, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy);
        munmap(copy, bytes.size());
    }
}

BENCHMARK_CAPTURE(FromBytes, small, "Game")->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DlopenFile, small, "Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyBytes, small, "Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FromBytes, large, "BenchLargeImage")->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DlopenFile, large, "BenchLargeImage")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(CopyBytes, large, "BenchLargeImage")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
