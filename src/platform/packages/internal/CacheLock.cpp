/*
 * Hands out one shared lock per folder within the process and uses flock to keep other processes
 * out. A process-wide map of weak pointers finds the lock already held; the last owner's release
 * closes the descriptor, which ends the flock.
 */
#include "platform/packages/internal/CacheLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace PackSys {

namespace {

struct Held {
    std::mutex mutex;
    // Weak, so the map itself does not keep a folder locked.
    std::map<std::string, std::weak_ptr<CacheLock>> locks;
};

// Never destroyed: a package may let go of its lock while the process exits.
Held& HeldLocks() {
    static auto* held = new Held;
    return *held;
}

} // namespace

std::shared_ptr<CacheLock> CacheLock::TryAcquire(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Different spellings of one folder must give one key: a second open of the lock file would
    // conflict with this process's own flock.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    const std::string key = (ec ? folder : canonical).string();
    Held& held = HeldLocks();
    std::lock_guard guard(held.mutex);
    if (auto lock = held.locks[key].lock()) return lock;
    int fd = ::open((folder / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return nullptr;
        fd = -1; // a file system without locks: nothing to guard with
    }
    std::shared_ptr<CacheLock> lock(new CacheLock(key, fd));
    held.locks[key] = lock;
    return lock;
}

CacheLock::~CacheLock() {
    Held& held = HeldLocks();
    std::lock_guard guard(held.mutex);
    // Erased only when expired, so a live lock registered under the same key stays.
    if (auto it = held.locks.find(key_); it != held.locks.end() && it->second.expired()) held.locks.erase(it);
    if (fd_ >= 0) ::close(fd_);
}

} // namespace PackSys
