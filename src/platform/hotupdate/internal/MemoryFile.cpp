#include "platform/hotupdate/internal/MemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/Errors.h"
#include "platform/base/SystemCalls.h"

namespace HotUpdate::detail {

MemoryFile::MemoryFile(const std::string& name, std::span<const uint8_t> bytes) {
    fd_ = Base::SystemCalls::MemoryFile(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0) throw Base::IOException("memfd_create failed: " + std::string(std::strerror(errno)));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            close(fd_);
            throw Base::IOException("cannot write the in-memory image: " + reason);
        }
        written += static_cast<size_t>(n);
    }
    // What was checked is what gets mapped. (A private file that stands in for it takes no seals; nothing
    // outside this process can open it.)
    fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
}

MemoryFile::~MemoryFile() {
    if (fd_ >= 0 && !keepOpen_) close(fd_);
}

std::string MemoryFile::path() const {
    return "/proc/self/fd/" + std::to_string(fd_);
}

} // namespace HotUpdate::detail
