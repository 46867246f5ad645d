// Downloading 500 files of mixed sizes (1 KB to 4 MB), 10 at a time, from a local server: PackSys (with
// size and SHA-256 verification) against `curl --parallel --parallel-max 10` fetching the same files
// from the same server in the same run, alone (the transfer limit) and followed by `sha256sum` or
// `openssl dgst -sha256` over them (the same work as ours: fetch, then verify).
#include <benchmark/benchmark.h>

#include "support/FolderServer.h"

#include "support/BenchRatios.h"
#include <fmt/format.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "packaging/CompressService.h"
#include "packaging/UnCompressService.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PackSys.h"

namespace {

namespace fs = std::filesystem;

// The file count ties three places together: the files written, the list given to curl and the
// count the downloader must report.
constexpr int FileCount = 500;
constexpr int Concurrency = 10;

// Shared by the whole run and filled in order: MakeFiles sets the folder and sizes, then
// StartServer sets the port and process id. The benchmarks only read it.
struct Setup {
    fs::path root;
    int port = 0;
    pid_t server = -1;
    int64_t totalBytes = 0;
    size_t largest = 0;
};

Setup gSetup;

void MakeFiles() {
    std::string pattern = (fs::temp_directory_path() / "kx-bench-download-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and not a
    // temporary's constant text.
    gSetup.root = mkdtemp(pattern.data());
    fs::path cdn = gSetup.root / "cdn";
    fs::create_directories(cdn);
    // The fixed seed repeats the same sizes and contents from run to run.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> exponent(0.0, 12.0);
    PackSys::PackageManifest manifest("BenchPackage", "1");
    std::vector<uint8_t> chunk(64 * 1024);
    for (int i = 0; i < FileCount; ++i) {
        // The exponent is uniform, not the size, so each doubling from 1 KiB to 4 MiB is equally
        // likely. An exponent of 6 gives 65,536 bytes; 12 is excluded, so sizes stay below 4 MiB.
        size_t size = static_cast<size_t>(1024.0 * std::pow(2.0, exponent(random)));
        std::string name = fmt::format("f{}.bin", i);
        std::ofstream out(cdn / name, std::ios::binary);
        PackSys::Sha256 hash;
        // Writes and hashes the same n bytes in each round, so the digest matches the file. A file
        // of 100,000 bytes takes a chunk of 65,536 and one of 34,464.
        for (size_t written = 0; written < size;) {
            size_t n = std::min(chunk.size(), size - written);
            for (auto& b : chunk)
                b = static_cast<uint8_t>(random());
            out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
            hash.Update({chunk.data(), n});
            written += n;
        }
        PackSys::BundleInfo bundle;
        bundle.fileName = name;
        bundle.fileSize = size;
        bundle.fileHash = hash.Finish();
        // AddBundle's result links the asset to its bundle. With one asset per bundle, the package
        // has as many downloads as files.
        manifest.AddAsset(fmt::format("Assets/{}", name), manifest.AddBundle(bundle));
        gSetup.totalBytes += static_cast<int64_t>(size);
        gSetup.largest = std::max(gSetup.largest, size);
    }
    auto file = CompressService().ProcessManifest(manifest.Serialize());
    // The name joins the package name and version, which must agree with the "BenchPackage" and
    // "1" that BM_PackSysDownload asks for.
    PackSys::WriteFileAtomically(cdn / "BenchPackage_1.manifest", file);
}

// Needs the folder made by MakeFiles, and must run before anything builds a URL, since the port is
// known only from here on.
void StartServer() {
    const auto server = KXBench::ServeFolder(gSetup.root / "cdn");
    gSetup.server = server.pid;
    gSetup.port = server.port;
}

std::string Url(const std::string& name) {
    return fmt::format("http://127.0.0.1:{}/{}", gSetup.port, name);
}

// curl fetches every file, then `verify` (empty: nothing) hashes them.
void CurlThen(benchmark::State& state, const std::string& verify) {
    fs::path out = gSetup.root / "curl";
    fs::path config = gSetup.root / "curl.cfg";
    {
        // The inner block closes the stream, so the list is completely on disk before curl reads
        // it. Each url line is paired with the output line after it.
        std::ofstream cfg(config);
        for (int i = 0; i < FileCount; ++i) {
            std::string name = fmt::format("f{}.bin", i);
            cfg << "url = \"" << Url(name) << "\"\noutput = \"" << (out / name).string() << "\"\n";
        }
    }
    // With -f an HTTP error becomes a failing exit status instead of a saved error page.
    std::string command =
        fmt::format("curl --parallel --parallel-max {} -s -f -K '{}'", Concurrency, config.string());
    // && starts hashing only after curl succeeds and passes on a failure of either. The wildcard
    // stands outside the quotes so that the shell expands it.
    if (!verify.empty()) command += fmt::format(" && {} '{}'/*.bin > /dev/null", verify, out.string());
    for (auto _ : state) {
        // Emptying the folder comes before the clock starts, so it is not counted.
        fs::remove_all(out);
        fs::create_directories(out);
        auto start = std::chrono::steady_clock::now();
        // Returns once the shell has finished, so the time covers starting the processes, fetching
        // and any hashing.
        int status = std::system(command.c_str());
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) state.SkipWithError("curl failed");
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * gSetup.totalBytes);
}

void BM_CurlParallel(benchmark::State& state) {
    CurlThen(state, "");
}

void BM_CurlThenSha256sum(benchmark::State& state) {
    CurlThen(state, "sha256sum");
}

void BM_CurlThenOpensslDgst(benchmark::State& state) {
    CurlThen(state, "openssl dgst -sha256");
}

class Remote final : public PackSys::IRemoteServices {
public:
    // Reads the port at the time of the call, so the server must already be running.
    PackSys::ContentRoots GetContentRoots() override {
        return PackSys::ContentRoots({fmt::format("http://127.0.0.1:{}", gSetup.port)});
    }
};

// Blocks until the operation is done, with no time limit. Work posted to the main thread runs only
// when this loop calls RunPosted. The sleep avoids spinning, but completion may be noticed about
// 200 microseconds late.
template <class Op> void Wait(const std::shared_ptr<Op>& op) {
    while (!op->isDone()) {
        Engine::MainThread::RunPosted();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Adds user and system time over the process's threads: 1.5 s of user and 0.25 s of system time
// give 1.75. Child processes are not included.
double ProcessCpuSeconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux reports this in KiB. It is a high-water mark that never falls, so a difference of two
// readings shows only growth beyond the earlier peak.
long PeakRssKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_PackSysDownload(benchmark::State& state) {
    Engine::MainThread::BindToCurrentThread();
    const long rssBefore = PeakRssKiB();
    // Both sums cover the same stretch of each iteration, so their quotient is the average number
    // of busy cores, the polling in Wait included.
    double cpuSeconds = 0;
    double wallSeconds = 0;
    for (auto _ : state) {
        fs::path persistent = gSetup.root / "persistent";
        // A file left from the previous iteration could be taken as already cached, so each one
        // starts with an empty folder.
        fs::remove_all(persistent);
        PackSys::Settings settings;
        settings.persistentDataPath = persistent;
        settings.streamingAssetsPath = gSetup.root / "none";
        PackSys::Initialize(settings);
        auto package = PackSys::CreatePackage("BenchPackage");
        auto cache = PackSys::FileSystemParameters::Cache(std::make_shared<Remote>());
        // The served manifest was compressed by CompressService, so the cache needs the matching
        // service to restore it.
        cache.AddParameter("MANIFEST_SERVICES", std::make_shared<UnCompressService>());
        auto init = package->InitializeAsync(
            PackSys::HostPlayModeParameters{PackSys::FileSystemParameters::Buildin(), cache});
        Wait(init);
        auto update = package->UpdatePackageManifestAsync("1", 60);
        Wait(update);
        auto downloader = package->CreateDownloader(Concurrency, 3, 60);
        // A different count would mean less or other work than curl does, making the comparison
        // meaningless.
        if (downloader->TotalDownloadCount() != FileCount) state.SkipWithError("manifest not loaded");
        // Initialisation and the manifest update are finished by now, so only the download itself
        // is timed.
        auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        downloader->BeginDownload();
        Wait(downloader);
        auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        if (downloader->Status() != PackSys::OperationStatus::Succeed)
            state.SkipWithError(downloader->Error().c_str());
        state.SetIterationTime(seconds);
        wallSeconds += seconds;
        // Ends this iteration's PackSys before the next one initialises it again with an empty
        // folder.
        PackSys::Destroy();
    }
    state.SetBytesProcessed(state.iterations() * gSetup.totalBytes);
    // All of this process's threads, per second of download: how busy the download worker is.
    state.counters["cpu_per_wall"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(PeakRssKiB() - rssBefore) / 1024.0;
    state.counters["largest_file_MiB"] = static_cast<double>(gSetup.largest) / 1048576.0;
}

} // namespace

// UseManualTime makes the library use the reported seconds, leaving out the preparation inside
// each iteration. The count is fixed at five because one iteration moves the whole set of files.
BENCHMARK(BM_CurlParallel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlThenSha256sum)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlThenOpensslDgst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackSysDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleEnabled(false);
    MakeFiles();
    StartServer();
    std::printf("%d files, %.1f MiB\n", FileCount, static_cast<double>(gSetup.totalBytes) / 1048576.0);
    // The exit code is held so that the server and folder are cleaned up before returning.
    const int code = KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("PackSys throughput / curl --parallel alone", "BM_PackSysDownload", "BM_CurlParallel",
                     "at least 0.9x", true);
        r.PrintRatio("PackSys throughput / curl + sha256sum", "BM_PackSysDownload", "BM_CurlThenSha256sum",
                     "at least 1x", true);
        r.PrintRatio("PackSys throughput / curl + openssl dgst", "BM_PackSysDownload", "BM_CurlThenOpensslDgst",
                     "at least 1x", true);
    });
    kill(gSetup.server, SIGTERM);
    // Waits for the server to exit, so the folder it serves from is removed only afterwards and no
    // zombie process is left.
    waitpid(gSetup.server, nullptr, 0);
    fs::remove_all(gSetup.root);
    return code;
}
