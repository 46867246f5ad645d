#pragma once
// A short text that the fault handler can read without a lock or the heap: the role and account of the
// session, for the crash file. Writers take turns; a reader that keeps finding a write under way (the
// crashing thread may be the writer) gives up and reads nothing.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace CrashInternal {

class SignalSafeText {
public:
    static constexpr std::size_t kBytes = 128;

    // Keeps at most kBytes - 1 bytes, cut on a character boundary.
    void Set(std::string_view text);
    // The text, NUL-terminated. Safe in a signal handler.
    void Read(char (&out)[kBytes]) const noexcept;

private:
    std::mutex writer_;
    std::atomic<std::uint32_t> version_{0}; // odd while a write is under way
    std::atomic<char> bytes_[kBytes]{};
};

SignalSafeText& CrashRoleName();
SignalSafeText& CrashAccount();

} // namespace CrashInternal
