#pragma once
// Debug checks of rules the types cannot state (which thread may call, what a caller must not pass).
// They are compiled in where KX_CHECKS is defined (the dev and tsan builds) and vanish from release
// builds. A failed check reports its call site and the stack to the check handler; the default handler
// writes the report to stderr and aborts, a test program makes it a failure of the running test.
#include <string>

#include "platform/base/Export.h"

namespace Base {

// Where a check stands in the source (what std::source_location gives, which not every compiler the
// project builds with has).
struct CallSite {
    const char* file;
    const char* function;
    unsigned line;
};

struct CheckFailure {
    const char* message;
    CallSite where;
    std::string stack;
};

using CheckHandler = void (*)(const CheckFailure& failure);

// Installs `handler` for every thread and returns the one it replaces.
KX_API CheckHandler SetCheckHandler(CheckHandler handler);

// The text of a report: the message, the function and file:line of the check, then the stack.
KX_API std::string Describe(const CheckFailure& failure);

KX_API void CheckFailed(const char* message, CallSite where);

} // namespace Base

#if defined(KX_CHECKS)
#define KX_ASSERT(condition, message) \
    ((condition) ? void() : ::Base::CheckFailed(message, ::Base::CallSite{__FILE__, __PRETTY_FUNCTION__, __LINE__}))
#else
#define KX_ASSERT(condition, message) ((void)0)
#endif
