#include "platform/json/internal/DocumentArena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/json/Allocator.h"

namespace Json {

namespace {

constexpr std::size_t Header = Storage::Alignment;
static_assert(sizeof(Arena*) <= Header);
constexpr std::size_t MinChunk = std::size_t{1} << 10;
constexpr std::size_t MaxChunk = std::size_t{16} << 20;
// Counted into the live blocks while the arena builds, so frees during the build never reach zero.
constexpr std::uint64_t Building = std::uint64_t{1} << 62;

thread_local Arena* building = nullptr;

} // namespace

// Blocks are cut from chunks one after the other, each behind a header naming its arena; a freed block
// only counts down, and the chunks go when the count reaches zero. Memory is what the document took
// when it was built, plus at most the unused end of each chunk (chunks double, so at most as much again).
class Arena {
public:
    explicit Arena(std::size_t expectedBytes)
        : chunkBytes_(std::clamp(expectedBytes, MinChunk, MaxChunk)) {}

    void* Take(std::size_t bytes) {
        const std::size_t size = Header + (bytes + Header - 1) / Header * Header;
        if (static_cast<std::size_t>(end_ - next_) < size) AddChunk(size);
        auto* block = reinterpret_cast<Arena**>(next_);
        next_ += size;
        ++taken_;
        *block = this;
        return reinterpret_cast<char*>(block) + Header;
    }

    void Release() noexcept { Drop(1); }
    // The build is over: from now on only the blocks keep the arena.
    void Seal() noexcept { Drop(Building - taken_); }

private:
    struct Chunk {
        Chunk* next;
    };
    static constexpr std::size_t ChunkHeader = (sizeof(Chunk) + Header - 1) / Header * Header;

    void AddChunk(std::size_t atLeast) {
        const std::size_t bytes = std::max(chunkBytes_, atLeast + ChunkHeader);
        auto* chunk = static_cast<Chunk*>(::operator new(bytes));
        chunk->next = chunks_;
        chunks_ = chunk;
        next_ = reinterpret_cast<char*>(chunk) + ChunkHeader;
        end_ = reinterpret_cast<char*>(chunk) + bytes;
        chunkBytes_ = std::min(chunkBytes_ * 2, MaxChunk);
    }

    // The last to let go (the build or any thread freeing a block) sees everything the others wrote.
    void Drop(std::uint64_t count) noexcept {
        if (live_.fetch_sub(count, std::memory_order_acq_rel) != count) return;
        for (Chunk* chunk = chunks_; chunk;) {
            Chunk* next = chunk->next;
            ::operator delete(chunk);
            chunk = next;
        }
        delete this;
    }

    std::atomic<std::uint64_t> live_{Building};
    std::uint64_t taken_ = 0;
    std::size_t chunkBytes_;
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

DocumentArena::DocumentArena(std::size_t expectedBytes)
    : arena_(new Arena(expectedBytes)), outer_(building) {
    building = arena_;
}

DocumentArena::~DocumentArena() {
    building = outer_;
    arena_->Seal();
}

namespace Storage {

void* Allocate(std::size_t bytes) {
    if (Arena* arena = building) return arena->Take(bytes);
    auto* block = static_cast<Arena**>(::operator new(Header + bytes));
    *block = nullptr;
    return reinterpret_cast<char*>(block) + Header;
}

void Free(void* block) noexcept {
    if (!block) return;
    auto* start = reinterpret_cast<Arena**>(static_cast<char*>(block) - Header);
    if (Arena* arena = *start) arena->Release();
    else ::operator delete(start);
}

} // namespace Storage

} // namespace Json
