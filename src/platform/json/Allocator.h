#pragma once
// Storage of documents. While the parser builds a document, its containers and strings come from one
// arena of the building thread, which goes back to the heap in one piece when the last of them is freed,
// on whatever thread that is; at any other time the storage is the heap's.
#include <cstddef>
#include <new>

#include "platform/base/Export.h"

namespace Json {

namespace Storage {

inline constexpr std::size_t Alignment = alignof(void*);

KX_API void* Allocate(std::size_t bytes);
KX_API void Free(void* block) noexcept;

} // namespace Storage

template <class T> struct Allocator {
    using value_type = T;

    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= Storage::Alignment);
        if (n > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(Storage::Allocate(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t) noexcept { Storage::Free(block); }

    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace Json
