/*
 * Decodes values by copying bytes out of the stream, which moves its position.
 */
#include "framework/core/MemoryStreamExtension.h"

#include <array>

#include "platform/base/Errors.h"

namespace KX {

std::int32_t MemoryStreamExtension::ReadInt(MemoryStream& ms) {
    // Zeroed first: if only bytes 1 and 2 remain, the result is 513.
    std::array<std::uint8_t, 4> b{};
    ms.Read(b);
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

std::vector<std::uint8_t> MemoryStreamExtension::ReadBytes(MemoryStream& ms, std::int32_t len) {
    // Must precede the cast, which would turn a negative length into a huge size.
    if (len < 0) throw Base::OverflowException("Arithmetic operation resulted in an overflow.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(len));
    ms.Read(bytes);
    return bytes;
}

} // namespace KX
