#pragma once
// The wall clock as signatures, expiry dates and reports record it: whole seconds since 1970 (UTC).
#include <chrono>
#include <cstdint>

namespace Base {

inline std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace Base
