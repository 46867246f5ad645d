// The launcher's own work per frame on the main thread (one engine frame: input, updates, the status
// label, the spinner, the resumed package flow and the downloader's callbacks) while "BasePackage" of 200
// files downloads from a local server, against an idle launcher frame (no network, waiting) in the same
// run. Reported as the 50th and 99th percentile of the frame times, and the main thread's allocations
// per frame; the idle run also reports the bytes it left allocated after all its frames.
#include <benchmark/benchmark.h>

#include "support/FolderServer.h"
#include <fmt/format.h>
#include <httplib.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>
#include <random>
#include <thread>

#include "framework/ui/UIComponents.h"
#include "launcher/GameUpdate.h"
#include "packaging/PackageBuilder.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/packages/PackSys.h"

namespace {

// Times the launcher one frame at a time and, through replaced global new and delete, counts what
// the stepping thread allocates meanwhile. main publishes two packages into a temporary folder and
// starts a server on it before the benchmarks run, since they read the folder and port from
// gSetup. StartLauncher brings up a fresh app, Frame steps it once and stores time and allocations
// in a Frames, and Report turns those into counters.
thread_local bool tCounting = false;
// Only a thread whose own tCounting is set adds to these, so allocations on download threads stay
// out. Relaxed order is enough, as the counts guard no other data.
std::atomic<long long> gAllocations{0};
// A net figure that can fall below zero: a block allocated outside a counted frame but freed
// within one is only subtracted.
std::atomic<long long> gLiveBytes{0};

} // namespace

// Counts what the main thread allocates and frees while a frame runs. (GCC takes malloc inside an
// operator new for a mismatch with the operator delete below; both sides are this file's.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // A request for zero bytes must still give a non-null pointer, which malloc(0) does not
    // promise.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (tCounting) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        // Uses the block's real size, not the requested one, because operator delete can ask for
        // the same figure from the pointer alone. Both sides then cancel exactly.
        gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
    return p;
}
void operator delete(void* p) noexcept {
    // The size has to be read before free, after which the pointer is no longer valid.
    if (p && tCounting)
        gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

namespace fs = std::filesystem;

// 200 files of 128 KiB make 25 MiB per download.
constexpr int FileCount = 200;
constexpr std::size_t FileSize = 128 * 1024;
constexpr float FrameTime = 1.0f / 60.0f;

struct Setup {
    fs::path root;
    int port = 0;
    pid_t server = -1;
};
Setup gSetup;

// Gives the benchmark the online road without the lookup: the content root is the local server.
class BenchLauncher : public GameUpdate {
public:
    void UpdateFrom(std::string root) {
        // The host and the mode must be in place before the flow starts.
        defaultHostServer = std::move(root);
        playMode = ResourcePlayMode::HostPlayMode;
        RunUpdateFlow();
    }
};

void Publish() {
    // mkdtemp writes the final name over the X's, so it needs a writable string of its own.
    std::string pattern = (fs::temp_directory_path() / "kx-bench-frame-XXXXXX").string();
    gSetup.root = mkdtemp(pattern.data());
    // A fixed seed gives the same file contents on every run.
    std::mt19937 random(7);
    std::string bytes(FileSize, '\0');
    PackageDescription base;
    base.packageName = "BasePackage";
    for (int i = 0; i < FileCount; ++i) {
        const auto address = fmt::format("Assets/Data/f{:03}.bytes", i);
        fs::create_directories(gSetup.root / "assets-base" / "Assets" / "Data");
        for (auto& c : bytes)
            c = static_cast<char>(random());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // BuildPackage reads it.
        std::ofstream(gSetup.root / "assets-base" / address, std::ios::binary) << bytes;
        base.bundles.push_back({fmt::format("f{:03}", i), {address}, {}, false});
    }
    BuildOptions options;
    options.assetFolder = gSetup.root / "assets-base";
    options.cdnOutput = gSetup.root / "cdn";
    options.packageVersion = "1";
    BuildPackage(base, options);
    PackageDescription defaults;
    defaults.packageName = "DefaultPackage";
    defaults.bundles.push_back({"ui", {"Assets/UI/"}, {"buildin"}, false});
    fs::create_directories(gSetup.root / "assets-default" / "Assets" / "UI");
    std::ofstream(gSetup.root / "assets-default" / "Assets" / "UI" / "main.txt") << "main";
    // Only the asset folder changes; the output folder and version stay, so both packages land
    // under the same server root.
    options.assetFolder = gSetup.root / "assets-default";
    BuildPackage(defaults, options);
    fs::create_directories(gSetup.root / "StreamingAssets");
}

void StartServer() {
    const auto server = KXBench::ServeFolder(gSetup.root / "cdn");
    gSetup.server = server.pid;
    gSetup.port = server.port;
}

fs::path SceneFile() {
    // Found from the program's own path, two levels up, so the working directory doesn't matter.
    // /proc ties this to Linux.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "scenes" / "Update.json";
}

// A fresh run of the app on the launcher's scene, its network as given.
BenchLauncher* StartLauncher(Engine::NetworkReachability network) {
    Engine::Runtime::Reset();
    PackSys::Destroy();
    GameUpdate::SetIsReady(false);
    // Clears what an earlier run downloaded; otherwise the next one could find its files already
    // there and have nothing to fetch.
    fs::remove_all(gSetup.root / "persistent");
    fs::create_directories(gSetup.root / "persistent");
    Engine::ApplicationSettings settings;
    settings.streamingAssetsPath = (gSetup.root / "StreamingAssets").string();
    settings.persistentDataPath = (gSetup.root / "persistent").string();
    settings.internetReachability = network;
    Engine::Application::Configure(settings);
    Engine::SceneFile::LoadFile(SceneFile());
    // main registers BenchLauncher under the name "GameUpdate", which is why the component in the
    // scene can be fetched as that type.
    auto* launcher = Engine::GameObject::Find("GameUpdate")->GetComponent<BenchLauncher>();
    for (int i = 0; i < 3; ++i)
        Engine::Runtime::Instance().Step(FrameTime);
    return launcher;
}

struct Frames {
    std::vector<double> micros;
    long long allocations = 0;
};

// The counter is never reset, so the frame's share is the difference across the step. Counting
// stops before the time is stored, which keeps the growth of the micros vector out of the figures.
double Frame(Frames& frames) {
    const long long before = gAllocations.load();
    tCounting = true;
    const auto start = std::chrono::steady_clock::now();
    Engine::Runtime::Instance().Step(FrameTime);
    const double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    tCounting = false;
    frames.allocations += gAllocations.load() - before;
    frames.micros.push_back(micros);
    return micros;
}

void Report(benchmark::State& state, Frames& frames) {
    auto& m = frames.micros;
    std::sort(m.begin(), m.end());
    // Takes the sorted value at q times the size, capped at the last one: with 3,000 frames p50 is
    // index 1500 and p99 index 2970. No frames give 0.
    const auto at = [&](double q) {
        return m.empty() ? 0.0 : m[std::min(m.size() - 1, static_cast<size_t>(q * m.size()))];
    };
    state.counters["frames"] = static_cast<double>(m.size());
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = m.empty() ? 0.0 : m.back();
    state.counters["allocs_per_frame"] = m.empty() ? 0.0 : static_cast<double>(frames.allocations) / m.size();
}

void BM_IdleLauncherFrame(benchmark::State& state) {
    Frames frames;
    auto* launcher = StartLauncher(Engine::NetworkReachability::NotReachable);
    // Warm: the label's glyphs and the spinner's first turns.
    for (int i = 0; i < 60; ++i)
        Engine::Runtime::Instance().Step(FrameTime);
    // Taken after the warm-up, whose frames are stepped directly and so not counted.
    const long long liveBefore = gLiveBytes.load();
    for (auto _ : state)
        state.SetIterationTime(Frame(frames) / 1e6);
    state.counters["bytes_left_after_all_frames"] = static_cast<double>(gLiveBytes.load() - liveBefore);
    if (launcher->started) state.SkipWithError("the idle launcher started");
    Report(state, frames);
}

void BM_DownloadingLauncherFrame(benchmark::State& state) {
    Frames frames;
    const std::string root = fmt::format("http://127.0.0.1:{}", gSetup.port);
    for (auto _ : state) {
        auto* launcher = StartLauncher(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        launcher->UpdateFrom(root);
        double work = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!launcher->GameEntered() && !launcher->IsDownloadFailedShown()) {
            // Counted only while files are coming, not while manifests are fetched.
            const bool downloading = launcher->downloadProgress().has_value() &&
                                     launcher->downloadProgress()->PackageName == "BasePackage";
            // Frames outside the BasePackage download must still be stepped for the flow to
            // advance, but their figures go here and are dropped.
            Frames scratch;
            const double micros = Frame(downloading ? frames : scratch);
            if (downloading) work += micros;
            // Gives the server and the network time to move on. The pause is not part of the
            // measured work.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // After 60 seconds the loop gives up, and the check below reports the run as an error.
            if (std::chrono::steady_clock::now() > deadline) break;
        }
        if (!launcher->GameEntered()) state.SkipWithError("the download did not end in the game entry");
        // The sum of the counted frames' work, not the time the download took.
        state.SetIterationTime(work / 1e6);
    }
    Report(state, frames);
}

} // namespace

// Manual time makes the library use the values from SetIterationTime instead of its own clock.
BENCHMARK(BM_IdleLauncherFrame)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownloadingLauncherFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleEnabled(false);
    Engine::Screen::SetResolution(1920, 1080);
    KX::UIComponents::Register();
    // Must come before a scene is loaded, as the scene's components are looked up by these names.
    Engine::ComponentRegistry::Register<BenchLauncher>("GameUpdate");
    Publish();
    StartServer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("%d files of %zu KiB; goal: p99 of a downloading frame under 1000 us, no growth of the "
                "idle frame's allocations\n",
                FileCount, FileSize / 1024);
    benchmark::Shutdown();
    Engine::Runtime::Reset();
    PackSys::Destroy();
    kill(gSetup.server, SIGTERM);
    // Waits for the server to end before its folder is deleted, and leaves no zombie process.
    waitpid(gSetup.server, nullptr, 0);
    fs::remove_all(gSetup.root);
    return 0;
}
