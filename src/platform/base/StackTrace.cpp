#include "platform/base/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace Base {

namespace {

constexpr int kMaxFrames = 48;

std::string FrameText(void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_sname) {
        int status = 0;
        std::unique_ptr<char, void (*)(void*)> name(
            abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
        return status == 0 && name ? std::string(name.get()) : std::string(info.dli_sname);
    }
    if (info.dli_fname) {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        return fmt::format("{}+{:#x}", info.dli_fname, offset);
    }
    return fmt::format("{}", address);
}

} // namespace

StackTrace StackTrace::Capture(int skip) {
    void* buffer[kMaxFrames];
    const int count = backtrace(buffer, kMaxFrames);
    StackTrace trace;
    for (int i = 1 + skip; i < count; ++i)
        trace.frames_.push_back(buffer[i]);
    return trace;
}

std::string StackTrace::ToString() const {
    std::string text;
    for (void* frame : frames_) {
        text += FrameText(frame);
        text += '\n';
    }
    return text;
}

} // namespace Base
