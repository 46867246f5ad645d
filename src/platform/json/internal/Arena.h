#pragma once
// The storage of one document: pieces cut one after the other from chunks of the heap, never freed one
// by one; the chunks go together with the arena. Memory is what the document takes plus at most the
// unused end of each chunk (chunks double, so at most as much again).
#include <cstddef>
#include <cstdint>

namespace Json {

class Arena {
public:
    // `expectedBytes` sizes the first chunk.
    explicit Arena(std::size_t expectedBytes);
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // `bytes` aligned to `alignment` (a power of two, at most 16).
    void* Take(std::size_t bytes, std::size_t alignment = alignof(void*)) {
        auto at = (reinterpret_cast<std::uintptr_t>(next_) + alignment - 1) & ~(alignment - 1);
        // A chunk's end need not be aligned, so rounding up can pass it.
        const auto end = reinterpret_cast<std::uintptr_t>(end_);
        if (!next_ || at > end || bytes > end - at) {
            AddChunk(bytes + alignment);
            at = (reinterpret_cast<std::uintptr_t>(next_) + alignment - 1) & ~(alignment - 1);
        }
        next_ = reinterpret_cast<char*>(at) + bytes;
        return reinterpret_cast<void*>(at);
    }

    template <class T> T* Array(std::size_t count) {
        static_assert(alignof(T) <= 16);
        return static_cast<T*>(Take(count * sizeof(T), alignof(T)));
    }

private:
    struct Chunk {
        Chunk* next;
    };
    void AddChunk(std::size_t atLeast);

    std::size_t chunkBytes_;
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

} // namespace Json
