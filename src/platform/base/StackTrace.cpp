#include "platform/base/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/base/SystemCalls.h"
#include "platform/base/internal/ElfSymbols.h"

namespace Base {

namespace {

constexpr int kMaxFrames = 48;

struct NamedRange {
    std::uintptr_t begin, end;
    StackTrace::FrameNamer namer;
};

std::shared_mutex gRangesMutex;
std::vector<NamedRange> gRanges;

std::string RangeText(void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::shared_lock lock(gRangesMutex);
    for (const auto& range : gRanges)
        if (at >= range.begin && at < range.end) return range.namer(at);
    return {};
}

std::string Demangled(const char* symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

std::string FrameText(void* address) {
    if (std::string named = RangeText(address); !named.empty()) return named;
    Dl_info info{};
    if (!dladdr(address, &info)) return fmt::format("{}", address);
    if (info.dli_sname) return Demangled(info.dli_sname);
    if (!info.dli_fname) return fmt::format("{}", address);
    // A return address points just past its call; the call itself lies in the calling function.
    const auto offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // The program itself is named as it was started, which need not be a path from here.
    const std::string file =
        *info.dli_fname && std::filesystem::exists(info.dli_fname) ? info.dli_fname : "/proc/self/exe";
    // With the place in the function, so two calls from one function stay two different traces.
    if (const auto found = ElfSymbols::Of(file)->Find(offset - 1))
        return fmt::format("{}+{:#x}", Demangled(found->name.c_str()), found->offset + 1);
    return fmt::format("{}+{:#x}", info.dli_fname, offset);
}

// Code addresses are few and their names never change, so each is resolved once for the process. The
// cache is never destroyed: threads still logging while the process exits keep using it.
struct FrameNames {
    std::shared_mutex mutex;
    std::unordered_map<void*, std::string> names;
};

FrameNames& Names() {
    static auto* names = new FrameNames;
    return *names;
}

const std::string& CachedFrameText(void* address) {
    FrameNames& cache = Names();
    {
        std::shared_lock lock(cache.mutex);
        if (const auto it = cache.names.find(address); it != cache.names.end()) return it->second;
    }
    std::string text = FrameText(address);
    std::unique_lock lock(cache.mutex);
    return cache.names.try_emplace(address, std::move(text)).first->second;
}

} // namespace

void StackTrace::AddFrameNamer(std::uintptr_t begin, std::uintptr_t end, FrameNamer namer) {
    std::unique_lock lock(gRangesMutex);
    gRanges.push_back({begin, end, std::move(namer)});
}

StackTrace StackTrace::Capture(int skip) {
    void* buffer[kMaxFrames];
    const int count = SystemCalls::ReturnAddresses(buffer, kMaxFrames);
    StackTrace trace;
    for (int i = 1 + skip; i < count; ++i)
        trace.frames_.push_back(buffer[i]);
    return trace;
}

std::string StackTrace::ToString() const {
    std::string text;
    for (void* frame : frames_) {
        text += CachedFrameText(frame);
        text += '\n';
    }
    return text;
}

} // namespace Base
