/*
 * Copies bytes in and out at a shared position, which each read or write advances by the bytes
 * moved.
 */
#include "framework/core/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace KX {

void MemoryStream::SetLength(std::size_t length) {
    buffer_.resize(length);
    position_ = std::min(position_, length);
}

std::size_t MemoryStream::Read(std::span<std::uint8_t> buffer) {
    // Also covers a position past the end, where the subtraction below would wrap around.
    if (position_ >= buffer_.size()) return 0;
    const std::size_t n = std::min(buffer.size(), buffer_.size() - position_);
    std::memcpy(buffer.data(), buffer_.data() + position_, n);
    position_ += n;
    return n;
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // With length 4 and position 6, writing 2 bytes makes the length 8.
    if (position_ + bytes.size() > buffer_.size()) buffer_.resize(position_ + bytes.size());
    std::memcpy(buffer_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
}

} // namespace KX
