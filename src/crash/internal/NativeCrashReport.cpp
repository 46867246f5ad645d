/*
 * Turns the parsed record of a native crash into the same ExceptionInfo that a logged exception
 * yields. The signal and its code become the message, and each frame is kept twice: as a line of
 * readable trace text from the symbolizer and as raw module, build id and offset.
 */
#include "crash/internal/NativeCrashReport.h"

#include <signal.h>

#include <fmt/format.h>

namespace CrashInternal {

namespace {

std::string SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return fmt::format("signal {}", signal);
    }
}

// The codes for sent signals mean the same under every signal, so they are tested first. The
// others overlap: 1 is SEGV_MAPERR, BUS_ADRALN or FPE_INTDIV depending on the signal. Unknown
// pairs keep their number, as in "code 128".
std::string CodeName(int signal, int code) {
    if (code == SI_USER) return "SI_USER";
    if (code == SI_TKILL) return "SI_TKILL";
    if (code == SI_QUEUE) return "SI_QUEUE";
    switch (signal) {
    case SIGSEGV:
        if (code == SEGV_MAPERR) return "SEGV_MAPERR";
        if (code == SEGV_ACCERR) return "SEGV_ACCERR";
        break;
    case SIGBUS:
        if (code == BUS_ADRALN) return "BUS_ADRALN";
        if (code == BUS_ADRERR) return "BUS_ADRERR";
        if (code == BUS_OBJERR) return "BUS_OBJERR";
        break;
    case SIGFPE:
        if (code == FPE_INTDIV) return "FPE_INTDIV";
        if (code == FPE_INTOVF) return "FPE_INTOVF";
        if (code == FPE_FLTDIV) return "FPE_FLTDIV";
        if (code == FPE_FLTOVF) return "FPE_FLTOVF";
        if (code == FPE_FLTINV) return "FPE_FLTINV";
        break;
    case SIGILL:
        if (code == ILL_ILLOPC) return "ILL_ILLOPC";
        if (code == ILL_ILLOPN) return "ILL_ILLOPN";
        if (code == ILL_PRVOPC) return "ILL_PRVOPC";
        break;
    default: break;
    }
    return fmt::format("code {}", code);
}

} // namespace

// Frames stay in the record's order, faulting instruction first. A module index of 0 or more must
// lie within record.modules, as it is used directly.
ExceptionInfo NativeCrashReport(const CrashRecord& record, Symbolizer& symbolizer) {
    ExceptionInfo info;
    info.time = record.time;
    info.logType = "Exception";
    // A signal sent by a process (kill, raise, abort) has no fault address.
    info.logString =
        record.code <= 0
            ? fmt::format("{} ({}), thread {}", SignalName(record.signal), CodeName(record.signal, record.code),
                          record.thread)
            : fmt::format("{} ({}) at {:#x}, thread {}", SignalName(record.signal),
                          CodeName(record.signal, record.code), record.faultAddress, record.thread);
    if (!record.complete) *info.logString += "; the crash file was cut short";
    std::string trace;
    for (std::size_t i = 0; i < record.frames.size(); ++i) {
        const CrashFrame& frame = record.frames[i];
        if (frame.module >= 0) {
            const CrashModule& module = record.modules[static_cast<std::size_t>(frame.module)];
            info.frames.push_back({.module = module.path, .buildId = module.buildId, .offset = frame.offset});
        } else {
            // With no module to be relative to, the offset holds the absolute address; the empty
            // module name tells the two apart.
            info.frames.push_back({.module = "", .buildId = "", .offset = frame.address});
        }
        // The last argument is false only for frame 0, the faulting instruction, and true for the
        // return addresses after it.
        trace += frame.module >= 0 ? symbolizer.Describe(record.modules[static_cast<std::size_t>(frame.module)],
                                                         frame.offset, i > 0)
                                   : fmt::format("{:#x}", frame.address);
        trace += '\n';
    }
    info.stackTrace = std::move(trace);
    info.roleName = record.roleName;
    info.account = record.account;
    // One crash file stands for one occurrence.
    info.count = 1;
    info.nativeCrash = true;
    return info;
}

} // namespace CrashInternal
