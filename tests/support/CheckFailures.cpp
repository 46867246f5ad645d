// In a test program a failed debug check is a failure of the running test, whichever thread made it, and
// the program goes on with the next test instead of aborting.
#include <gtest/gtest.h>

#include "platform/base/Check.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <execinfo.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// Test programs are linked statically, so only the sanitizer's symbolizer can name the frames (with their
// file and line, which is what shows the caller that broke the rule).
std::string StackWithSources([[maybe_unused]] const Base::CheckFailure& failure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    void* frames[24];
    const int count = backtrace(frames, 24);
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[1024];
        __sanitizer_symbolize_pc(static_cast<char*>(frames[i]) - 1, "  %F %S\n", line, sizeof line);
        text += line;
        // The frames up to the check itself are this handler's.
        if (text.find("Base::CheckFailed") != std::string::npos) text.clear();
    }
    return text;
#else
    return failure.stack;
#endif
}

void FailTheRunningTest(const Base::CheckFailure& failure) {
    Base::CheckFailure shown = failure;
    shown.stack = StackWithSources(failure);
    ADD_FAILURE_AT(failure.where.file, static_cast<int>(failure.where.line)) << Base::Describe(shown);
}

[[maybe_unused]] const Base::CheckHandler installed = Base::SetCheckHandler(&FailTheRunningTest);

} // namespace
