#pragma once
#include <cstdint>

#include "platform/base/Export.h"

namespace KX {

// The process-wide source of ids, starting at 1. Main thread only, like everything that asks for ids.
class KX_API IdGenerator {
public:
    IdGenerator() = delete;

    // The current id, then the counter moves on; past the largest 32-bit value it wraps to the smallest.
    static std::int32_t Generator();

private:
    static std::int32_t index;
};

} // namespace KX
