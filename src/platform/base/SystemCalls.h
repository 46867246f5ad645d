#pragma once
// The C-library calls that Android offers only from some API level, each noted with its level. The rest
// of the system calls these instead of the C library's, so a build for the minimum API (24, see
// docs/platforms.md) links and runs on every device from it.
//
// pthread_cond_clockwait (API 30) is not here: only the C++ runtime's condition variables reach it, and
// the runtime itself falls back below that level.
#include <ifaddrs.h>

#include <memory>

namespace Base::SystemCalls {

// memfd_create (API 30): an anonymous in-memory file. Below API 30 the system call itself; on a kernel
// without it (before 3.17) a private file opened in the temporary folder and unlinked at once, which
// takes no seals. -1 with errno when neither can be made.
int MemoryFile(const char* name, unsigned flags) noexcept;

// The private, unlinked file of the fallback above, in `folder`. -1 with errno on failure.
int UnlinkedFile(const char* folder) noexcept;

// backtrace (API 33): the addresses the calling function and its callers will return to, innermost
// first, as many as fit.
// _Unwind_Backtrace, on which this stands, works on every level.
int ReturnAddresses(void** buffer, int capacity) noexcept;

// getifaddrs (API 24, the minimum): the interfaces and their addresses, or null.
struct FreeInterfaces {
    void operator()(ifaddrs* list) const noexcept;
};
std::unique_ptr<ifaddrs, FreeInterfaces> InterfaceAddresses() noexcept;

} // namespace Base::SystemCalls
