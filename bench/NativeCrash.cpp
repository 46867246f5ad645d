// What native crash capture costs. At run time: loading and unloading an image with the module list kept
// current (NativeCrashHandler::RefreshModules after each change) against the same load alone, and the
// refresh when nothing changed. At the next start: a 64-frame crash file made into its report (the frames
// named from the image's symbols and debug information) against addr2line, the peer, on the same
// addresses in one process. Ratio lines are computed per repetition and printed as min–median–max.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "crash/internal/ExceptionCollector.h"
#include "crash/NativeCrashHandler.h"

namespace {

// Small, seldom loaded by anything else, on every Debian system.
constexpr const char* kImage = "libcrypt.so.1";
constexpr int kFrames = 64;

void ImageLoadAlone(benchmark::State& state) {
    for (auto _ : state) {
        void* image = dlopen(kImage, RTLD_NOW | RTLD_LOCAL);
        if (!image) {
            state.SkipWithError("cannot load the image");
            return;
        }
        dlclose(image);
    }
}

void ImageLoadTracked(benchmark::State& state) {
    NativeCrashHandler::RefreshModules();
    for (auto _ : state) {
        void* image = dlopen(kImage, RTLD_NOW | RTLD_LOCAL);
        if (!image) {
            state.SkipWithError("cannot load the image");
            return;
        }
        NativeCrashHandler::RefreshModules();
        dlclose(image);
        NativeCrashHandler::RefreshModules();
    }
}

void RefreshUnchanged(benchmark::State& state) {
    NativeCrashHandler::RefreshModules();
    for (auto _ : state)
        NativeCrashHandler::RefreshModules();
}

// The image holding the catcher (the bench itself when linked statically), and the file addresses of 64
// of its instructions, spread over its code.
struct Trace {
    std::string path;
    std::uintptr_t base = 0;
    std::vector<std::uint64_t> offsets;
};

const Trace& CodeTrace() {
    static const Trace trace = [] {
        Trace made;
        Dl_info info{};
        dladdr(reinterpret_cast<void*>(&NativeCrashHandler::RefreshModules), &info);
        made.path = std::filesystem::canonical(info.dli_fname).string();
        made.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        dl_iterate_phdr(
            [](dl_phdr_info* phdr, std::size_t, void* data) {
                auto& t = *static_cast<Trace*>(data);
                for (int i = 0; i < phdr->dlpi_phnum; ++i) {
                    const auto& segment = phdr->dlpi_phdr[i];
                    if (segment.p_type != PT_LOAD || phdr->dlpi_addr + segment.p_vaddr > t.base ||
                        phdr->dlpi_addr + segment.p_vaddr + segment.p_memsz <= t.base)
                        continue;
                    // The image holding the catcher: take its code.
                    for (int j = 0; j < phdr->dlpi_phnum; ++j) {
                        const auto& code = phdr->dlpi_phdr[j];
                        if (code.p_type != PT_LOAD || !(code.p_flags & PF_X)) continue;
                        for (int f = 0; f < kFrames; ++f)
                            t.offsets.push_back(code.p_vaddr + 16 + code.p_memsz / kFrames * f);
                    }
                    return 1;
                }
                return 0;
            },
            &made);
        return made;
    }();
    return trace;
}

std::filesystem::path CrashFolder() {
    static const auto folder = [] {
        auto made = std::filesystem::temp_directory_path() / fmt::format("kx-bench-crash-{}", getpid());
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// The crash file, as the handler would have left it; taking its report deletes it.
void LeaveCrashFile() {
    const auto& trace = CodeTrace();
    std::ofstream out(CrashFolder() / "1-1.crash");
    out << "KXCRASH 1\ntime 1\nsignal 11\ncode 1\naddress 0x0\nthread 1\n";
    for (const auto offset : trace.offsets)
        out << fmt::format("frame {:#x} 0 {:#x}\n", offset, offset);
    out << "module 0 - " << trace.path << "\nend\n";
}

void SymbolizeReport(benchmark::State& state) {
    const auto folder = CrashFolder();
    for (auto _ : state) {
        state.PauseTiming();
        LeaveCrashFile();
        state.ResumeTiming();
        ExceptionCollector collector({}, folder);
        collector.FlushInfos();
        std::string report;
        if (!collector.TryTakeReport(report) || report.find("nativeCrash") == std::string::npos) {
            state.SkipWithError("no report");
            return;
        }
        benchmark::DoNotOptimize(report);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void SymbolizeAddr2line(benchmark::State& state) {
    const auto& trace = CodeTrace();
    std::string command = "addr2line -f -C -e '" + trace.path + "'";
    for (std::size_t i = 0; i < trace.offsets.size(); ++i)
        command += fmt::format(" {:#x}", i == 0 ? trace.offsets[i] : trace.offsets[i] - 1);
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("cannot run addr2line");
            return;
        }
        std::string output;
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        if (pclose(pipe) != 0) {
            state.SkipWithError("addr2line failed");
            return;
        }
        benchmark::DoNotOptimize(output);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// Every repetition's time, by benchmark; the aggregates are not kept.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::vector<double>> times;
};

void PrintRatio(const Reporter& reporter, const char* what, const std::string& top, const std::string& bottom,
                const char* goal) {
    const auto a = reporter.times.find(top);
    const auto b = reporter.times.find(bottom);
    if (a == reporter.times.end() || b == reporter.times.end()) return;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a->second.size(), b->second.size()); ++i)
        ratios.push_back(a->second[i] / b->second[i]);
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s: %.2f–%.2f–%.2fx over %zu repetitions (%s)\n", what, ratios.front(), ratios[ratios.size() / 2],
                ratios.back(), ratios.size(), goal);
}

} // namespace

BENCHMARK(ImageLoadAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(ImageLoadTracked)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(RefreshUnchanged)->Unit(benchmark::kNanosecond)->Repetitions(5);
BENCHMARK(SymbolizeReport)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(SymbolizeAddr2line)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "image load and unload, tracked / alone", "ImageLoadTracked", "ImageLoadAlone",
               "goal: about 1x");
    PrintRatio(reporter, "64-frame trace, addr2line / catcher", "SymbolizeAddr2line", "SymbolizeReport",
               "above 1x: the catcher is faster");
    std::error_code ec;
    std::filesystem::remove_all(CrashFolder(), ec);
    benchmark::Shutdown();
    return 0;
}
