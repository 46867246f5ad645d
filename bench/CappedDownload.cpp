// The download rate cap in real time: 10 MiB in 4 files fetched 4 at a time from a local server, capped
// at 1 MiB/s, against the same download without a cap in the same run. The goal is 10 s ± 10%: the cap
// holds over the parallel transfers and costs nothing beyond it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "packaging/CompressService.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/async/MainThread.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PackSys.h"
#include "support/BenchRatios.h"
#include "support/FolderServer.h"

namespace {

namespace fs = std::filesystem;

// Publishes a package of random files on a local HTTP server once, then times how long a package
// downloader needs to fetch them. Fixture builds the folder and starts the server on its first
// call, and both benchmarks, Remote and main share that one instance. Each iteration of Download
// keeps a fixed order: clear the store, initialize the package system, load the manifest, and only
// then start the clock around the downloader. Wait runs the work posted to the main thread while
// it polls an operation, and main stops the server before it deletes the folder.
constexpr int FileCount = 4;
constexpr size_t FileSize = 2621440; // 4 x 2.5 MiB = 10 MiB
constexpr int64_t Rate = 1 << 20;

struct Setup {
    fs::path root;
    KXBench::FolderServer server;
};

Setup& Fixture() {
    static Setup setup = [] {
        Setup s;
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string
        // that outlives the call.
        std::string pattern = (fs::temp_directory_path() / "kx-bench-capped-XXXXXX").string();
        s.root = mkdtemp(pattern.data());
        fs::create_directories(s.root / "cdn");
        // The fixed seed gives the same file contents, and so the same hashes, in each run.
        std::mt19937_64 random(7);
        PackSys::PackageManifest manifest("BenchPackage", "1");
        for (int i = 0; i < FileCount; ++i) {
            std::vector<uint8_t> bytes(FileSize);
            for (auto& b : bytes)
                b = static_cast<uint8_t>(random());
            const std::string name = fmt::format("f{}.bin", i);
            PackSys::WriteFileAtomically(s.root / "cdn" / name, bytes);
            PackSys::BundleInfo bundle;
            bundle.fileName = name;
            bundle.fileSize = FileSize;
            bundle.fileHash = PackSys::Sha256::Of(bytes);
            manifest.AddAsset("Assets/" + name, manifest.AddBundle(bundle));
        }
        // The name joins the package name and the version "1" that Download asks for. The content
        // goes through CompressService, which is why Download registers UnCompressService for
        // manifests.
        PackSys::WriteFileAtomically(s.root / "cdn" / "BenchPackage_1.manifest",
                                     CompressService().ProcessManifest(manifest.Serialize()));
        s.server = KXBench::ServeFolder(s.root / "cdn");
        return s;
    }();
    return setup;
}

class Remote final : public PackSys::IRemoteServices {
public:
    PackSys::ContentRoots GetContentRoots() override {
        return PackSys::ContentRoots({fmt::format("http://127.0.0.1:{}", Fixture().server.port)});
    }
};

template <class Op> void Wait(const std::shared_ptr<Op>& op) {
    // RunPosted has to run on the thread that Download bound as the main thread. The sleep means
    // the end is noticed about 200 us late, which is nothing against 10 s.
    while (!op->isDone()) {
        Engine::MainThread::RunPosted();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void Download(benchmark::State& state, int64_t rate) {
    Engine::MainThread::BindToCurrentThread();
    auto& setup = Fixture();
    for (auto _ : state) {
        // Files kept from the iteration before would leave less to download, so each one starts
        // from an empty store.
        fs::remove_all(setup.root / "persistent");
        PackSys::Settings settings;
        settings.persistentDataPath = setup.root / "persistent";
        settings.streamingAssetsPath = setup.root / "none";
        PackSys::Initialize(settings);
        auto package = PackSys::CreatePackage("BenchPackage");
        auto cache = PackSys::FileSystemParameters::Cache(std::make_shared<Remote>());
        cache.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
        auto init = package->InitializeAsync(
            PackSys::HostPlayModeParameters{PackSys::FileSystemParameters::Buildin(), cache});
        Wait(init);
        auto update = package->UpdatePackageManifestAsync("1", 60);
        Wait(update);
        auto downloader = package->CreateDownloader(FileCount, 3, 60);
        // A rate of 0 is the uncapped case. The rate is set before BeginDownload so that it
        // applies from the first transfer on.
        downloader->SetMaxDownloadRate(rate);
        const auto start = std::chrono::steady_clock::now();
        downloader->BeginDownload();
        Wait(downloader);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (downloader->Status() != PackSys::OperationStatus::Succeed)
            state.SkipWithError(downloader->Error().c_str());
        PackSys::Destroy();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(FileCount * FileSize));
}

void BM_Uncapped(benchmark::State& state) {
    Download(state, 0);
}
void BM_CappedAt1MiBPerSecond(benchmark::State& state) {
    Download(state, Rate);
}
BENCHMARK(BM_Uncapped)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
// 10,485,760 bytes at 1,048,576 bytes/s take about 10 s, so each repetition is a single iteration.
BENCHMARK(BM_CappedAt1MiBPerSecond)->UseManualTime()->Iterations(1)->Repetitions(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const int status = KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        if (const auto* capped = r.Times("BM_CappedAt1MiBPerSecond"); capped && !capped->empty())
            for (double ms : *capped)
                std::printf("10 MiB at 1 MiB/s over 4 transfers: %.2f s (goal: 10 s +- 10%%)\n", ms / 1000.0);
    });
    ::kill(Fixture().server.pid, SIGTERM);
    ::waitpid(Fixture().server.pid, nullptr, 0);
    // The server has exited by now and no longer reads the folder. With an error_code a failed
    // removal does not throw, and the benchmark status is still returned.
    std::error_code ec;
    fs::remove_all(Fixture().root, ec);
    return status;
}
