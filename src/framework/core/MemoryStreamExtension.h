#pragma once
// Reading helpers for game code that parses binary data from an in-memory stream. Neither checks how
// many bytes the stream delivered: what a short read does not fill reads as zero.
#include <cstdint>
#include <vector>

#include "framework/core/MemoryStream.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API MemoryStreamExtension {
public:
    // The next 4 bytes as a little-endian signed 32-bit integer.
    static std::int32_t ReadInt(MemoryStream& ms);
    // A new array of len bytes, filled from the stream. A negative len is an OverflowException.
    static std::vector<std::uint8_t> ReadBytes(MemoryStream& ms, std::int32_t len);
};

} // namespace KX
