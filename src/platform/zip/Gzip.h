#pragma once
// One gzip stream (RFC 1952) to and from memory, over zlib; whole members decode with libdeflate.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "platform/base/Export.h"

namespace Gzip {

KX_API std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> input);

// The whole decompressed content of the gzip member at the start of the input; bytes after it are
// ignored. A corrupt or cut stream, or one whose content is larger than `maxSize`, is a Base::IOException.
// The size announced by the trailer is trusted only as a bounded first guess for the output.
KX_API std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> input,
                                            std::size_t maxSize = std::numeric_limits<std::int32_t>::max());

// The same into out, whose storage is reused: decoding one member after another costs no fresh memory.
// After a failure out holds no meaningful content.
KX_API void DecompressInto(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out,
                           std::size_t maxSize = std::numeric_limits<std::int32_t>::max());

} // namespace Gzip
