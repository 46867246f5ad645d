#pragma once
// A growable in-memory byte stream: reads and writes at a position, over bytes that grow as they are
// written. Shrinking keeps the capacity, so one stream serves as a reusable scratch buffer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/Export.h"

namespace KX {

class KX_API MemoryStream {
public:
    MemoryStream() = default;
    // A stream over these bytes, at position 0.
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : buffer_(std::move(bytes)) {}

    std::size_t Length() const { return buffer_.size(); }
    // Cuts the stream or extends it with zeros; a position past the new end moves to it.
    void SetLength(std::size_t length);
    std::size_t Position() const { return position_; }
    // The position may lie past the end: a write there first fills the gap with zeros.
    void SetPosition(std::size_t position) { position_ = position; }

    // Up to buffer.size() bytes from the position; the number read, 0 at the end.
    std::size_t Read(std::span<std::uint8_t> buffer);
    void Write(std::span<const std::uint8_t> bytes);

    // All bytes of the stream, whatever the position.
    std::span<const std::uint8_t> GetBuffer() const { return buffer_; }
    std::vector<std::uint8_t> ToArray() const { return buffer_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
};

} // namespace KX
