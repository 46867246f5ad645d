/*
 * Guards a fixed array of atomic bytes with a version counter: Set makes it odd, writes, then
 * makes it even, and Read accepts a copy only if the same even version stands before and after.
 * Set takes a mutex, so it does not belong in a signal handler.
 */
#include "crash/internal/SignalSafeText.h"

#include <algorithm>

namespace CrashInternal {

void SignalSafeText::Set(std::string_view text) {
    // With 126 ASCII bytes and a two-byte character, the cut at 127 would split it, so 126 are
    // kept.
    std::size_t length = std::min(text.size(), kBytes - 1);
    // Not inside a UTF-8 sequence.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    std::lock_guard lock(writer_);
    const auto version = version_.load(std::memory_order_relaxed);
    version_.store(version + 1, std::memory_order_relaxed);
    // Release on each byte: a reader that sees a new byte also sees the odd version.
    for (std::size_t i = 0; i < kBytes; ++i)
        bytes_[i].store(i < length ? text[i] : '\0', std::memory_order_release);
    version_.store(version + 2, std::memory_order_release);
}

void SignalSafeText::Read(char (&out)[kBytes]) const noexcept {
    // Bounded, because an interrupted writer on this thread cannot finish.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const auto before = version_.load(std::memory_order_acquire);
        if (before % 2 == 1) continue;
        for (std::size_t i = 0; i < kBytes; ++i)
            out[i] = bytes_[i].load(std::memory_order_acquire);
        if (version_.load(std::memory_order_relaxed) == before) {
            out[kBytes - 1] = '\0';
            return;
        }
    }
    out[0] = '\0';
}

SignalSafeText& CrashRoleName() {
    static SignalSafeText text;
    return text;
}

SignalSafeText& CrashAccount() {
    static SignalSafeText text;
    return text;
}

} // namespace CrashInternal
