/*
 * Wraps C-library calls whose availability varies by platform level: in-memory files, stack
 * walking and network interface lists. MemoryFile falls back on UnlinkedFile when the kernel lacks
 * the call, and ReturnAddresses collects its addresses through the AddAddress callback.
 */
#include "platform/base/SystemCalls.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace Base::SystemCalls {

namespace {

int MemfdCreate(const char* name, unsigned flags) noexcept {
#if defined(__ANDROID__) && __ANDROID_API__ < 30
    return static_cast<int>(::syscall(__NR_memfd_create, name, flags));
#else
    return ::memfd_create(name, flags);
#endif
}

struct Walk {
    void** buffer;
    int capacity;
    int count;
    int skip;
};

// Called once per frame, innermost first; a result other than _URC_NO_REASON ends the walk, here
// when the buffer is full or the address is 0.
_Unwind_Reason_Code AddAddress(_Unwind_Context* context, void* data) {
    auto& walk = *static_cast<Walk*>(data);
    if (walk.skip > 0) {
        --walk.skip;
        return _URC_NO_REASON;
    }
    if (walk.count == walk.capacity) return _URC_END_OF_STACK;
    const auto ip = _Unwind_GetIP(context);
    if (ip == 0) return _URC_END_OF_STACK;
    walk.buffer[walk.count++] = reinterpret_cast<void*>(ip);
    return _URC_NO_REASON;
}

} // namespace

int MemoryFile(const char* name, unsigned flags) noexcept {
    const int fd = MemfdCreate(name, flags);
    // Only ENOSYS leads to the fallback; other failures go back to the caller with errno as set.
    if (fd >= 0 || errno != ENOSYS) return fd;
    const char* folder = std::getenv("TMPDIR");
    return UnlinkedFile(folder && *folder ? folder : "/tmp");
}

int UnlinkedFile(const char* folder) noexcept {
#ifdef O_TMPFILE
    if (const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0) return fd;
#endif
    // A file system without unnamed files: a named one, unlinked before anyone else could use its name.
    std::string path = std::string(folder) + "/kx-XXXXXX";
    // mkostemp writes the chosen name over the X's in `path`, which unlink then needs.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// Must stay a frame of its own: inlined, the one skip would drop the caller's frame.
[[gnu::noinline]] int ReturnAddresses(void** buffer, int capacity) noexcept {
    // This function's own frame is left out, as backtrace() leaves out its own.
    Walk walk{buffer, capacity, 0, 1};
    _Unwind_Backtrace(AddAddress, &walk);
    return walk.count;
}

void FreeInterfaces::operator()(ifaddrs* list) const noexcept {
    ::freeifaddrs(list);
}

std::unique_ptr<ifaddrs, FreeInterfaces> InterfaceAddresses() noexcept {
    ifaddrs* list = nullptr;
    // The list is owned only after success, so a failed call frees nothing.
    if (::getifaddrs(&list) != 0) return nullptr;
    return std::unique_ptr<ifaddrs, FreeInterfaces>(list);
}

} // namespace Base::SystemCalls
