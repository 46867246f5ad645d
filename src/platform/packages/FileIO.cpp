/*
 * Reads and writes whole files with POSIX calls, reporting failure through the return value. Both
 * loops continue after partial transfers and retry calls interrupted by a signal.
 */
#include "platform/packages/FileIO.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace PackSys {

std::string SystemErrorText(int error) {
    return std::strerror(error);
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, uint64_t maxSize) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::vector<uint8_t> bytes;
    // Seeking to the end gives the size to check before allocating. pread takes explicit offsets,
    // so the moved file position does not matter. An empty file yields an empty vector, not
    // nothing.
    off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0 || static_cast<uint64_t>(size) > maxSize) {
        ::close(fd);
        return std::nullopt;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // Zero here means the file shrank after it was measured, which counts as a failed read.
        if (n <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

std::string WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    std::filesystem::path temporary = path;
    // "a/b.bin" is written as "a/b.bin.tmp". Staying in the same folder matters because rename
    // cannot replace a file across file systems.
    temporary += ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot write " + temporary.string() + ": " + SystemErrorText(errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is built before close and unlink, which may overwrite errno.
            std::string error = "cannot write " + temporary.string() + ": " + SystemErrorText(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        done += static_cast<size_t>(n);
    }
    bool synced = ::fsync(fd) == 0;
    // Runs even when fsync failed, so the descriptor is released on both paths.
    bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        std::string error = "cannot write " + temporary.string() + ": " + SystemErrorText(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string error = "cannot replace " + path.string() + ": " + SystemErrorText(errno);
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

} // namespace PackSys
