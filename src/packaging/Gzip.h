#pragma once
// One gzip member (RFC 1952) to and from memory, over zlib. Errors are raised as Base::IOException with
// zlib's message.
#include <cstdint>
#include <span>
#include <vector>

namespace Gzip {

std::vector<uint8_t> Compress(std::span<const uint8_t> bytes);
// Decompresses the first member to its end; refuses output past `maxSize`.
std::vector<uint8_t> Decompress(std::span<const uint8_t> bytes, size_t maxSize);

} // namespace Gzip
