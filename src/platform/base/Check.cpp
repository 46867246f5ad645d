/*
 * Sends a failed check to one process-wide handler: CheckFailed gathers the message, call site and
 * stack text and calls the function the atomic pointer holds, by default one that prints the
 * Describe text and aborts.
 */
#include "platform/base/Check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/base/StackTrace.h"

namespace Base {

namespace {

void AbortWithReport(const CheckFailure& failure) {
    const std::string report = Describe(failure);
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

std::atomic<CheckHandler> gHandler{&AbortWithReport};

} // namespace

CheckHandler SetCheckHandler(CheckHandler handler) {
    // Null restores the default, so the pointer never becomes null and CheckFailed can call it
    // untested.
    return gHandler.exchange(handler ? handler : &AbortWithReport);
}

std::string Describe(const CheckFailure& failure) {
    std::string text = "check failed: ";
    text += failure.message;
    text += "\n  in ";
    text += failure.where.function;
    text += "\n  at ";
    text += failure.where.file;
    text += ':';
    text += std::to_string(failure.where.line);
    text += '\n';
    text += failure.stack;
    return text;
}

void CheckFailed(const char* message, CallSite where) {
    // Leave out this frame: the stack starts at the function holding the check.
    gHandler.load()({message, where, StackTrace::Capture(1).ToString()});
}

} // namespace Base
