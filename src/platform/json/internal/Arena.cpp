/*
 * Grows and frees the list of chunks that Take cuts from; the newest is the only one still cut,
 * and no destructors run for what the chunks hold.
 */
#include "platform/json/internal/Arena.h"

#include <algorithm>
#include <new>

namespace Json {

namespace {

constexpr std::size_t MinChunk = std::size_t{1} << 12;
constexpr std::size_t MaxChunk = std::size_t{64} << 20;
constexpr std::size_t ChunkHeader = 16;

} // namespace

Arena::Arena(std::size_t expectedBytes) : chunkBytes_(std::clamp(expectedBytes, MinChunk, MaxChunk)) {}

Arena::~Arena() {
    for (Chunk* chunk = chunks_; chunk;) {
        Chunk* next = chunk->next;
        ::operator delete(chunk);
        chunk = next;
    }
}

void Arena::AddChunk(std::size_t atLeast) {
    // A request too big for the usual chunk sets the size: 10000 bytes against 4096 give 10016.
    const std::size_t bytes = std::max(chunkBytes_, atLeast + ChunkHeader);
    auto* chunk = static_cast<Chunk*>(::operator new(bytes));
    chunk->next = chunks_;
    chunks_ = chunk;
    next_ = reinterpret_cast<char*>(chunk) + ChunkHeader;
    end_ = reinterpret_cast<char*>(chunk) + bytes;
    chunkBytes_ = std::min(chunkBytes_ * 2, MaxChunk);
}

} // namespace Json
