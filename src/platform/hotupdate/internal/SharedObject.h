#pragma once
// A shared library opened by the dynamic loader from a sealed in-memory copy of its bytes. Once opened it
// is never closed, nor is its in-memory file: code of the image may be referenced from anywhere
// (listeners, tasks, registered types) until the process ends, and the loader knows it by the file's path.
#include <cstdint>
#include <span>
#include <string>

#include "platform/hotupdate/internal/MemoryFile.h"

namespace HotUpdate::detail {

class SharedObject {
public:
    // `flags` for dlopen besides RTLD_NOW. Raises BadImageFormatException with what is wrong.
    SharedObject(const std::string& name, std::span<const uint8_t> bytes, int flags);
    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;

    void* handle() const noexcept { return handle_; }
    // Where the loader placed the image: the bias added to its addresses, and the range its segments take.
    uintptr_t loadBias() const noexcept { return bias_; }
    uintptr_t begin() const noexcept { return begin_; }
    uintptr_t end() const noexcept { return end_; }

private:
    MemoryFile file_;
    void* handle_ = nullptr;
    uintptr_t bias_ = 0, begin_ = 0, end_ = 0;
};

} // namespace HotUpdate::detail
