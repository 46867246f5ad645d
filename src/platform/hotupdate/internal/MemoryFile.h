#pragma once
// An anonymous in-memory file holding a copy of some bytes, sealed against change, that the dynamic
// loader can open by its /proc path. The descriptor stays open as long as the object lives: the loader
// knows libraries by path, so a number given back and reused would name the earlier library.
#include <cstdint>
#include <span>
#include <string>

namespace HotUpdate::detail {

class MemoryFile {
public:
    // Raises Base::IOException when the file cannot be made.
    MemoryFile(const std::string& name, std::span<const uint8_t> bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int descriptor() const noexcept { return fd_; }
    // Keeps the file open for the rest of the process.
    void KeepOpen() noexcept { keepOpen_ = true; }
    std::string path() const;

private:
    int fd_ = -1;
    bool keepOpen_ = false;
};

} // namespace HotUpdate::detail
