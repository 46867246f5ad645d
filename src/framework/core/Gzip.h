#pragma once
// Decompression of one gzip stream (RFC 1952) with zlib.
#include <cstdint>
#include <span>
#include <vector>

namespace KX::Gzip {

// The whole decompressed content of the gzip member at the start of the input; bytes after it are
// ignored. A corrupt or cut stream, or one larger than 2 GiB, is a Base::IOException.
std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> input);

} // namespace KX::Gzip
