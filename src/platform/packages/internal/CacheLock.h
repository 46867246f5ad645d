#pragma once
// One writer per cache folder across processes: an exclusive flock on the folder's "lock" file, held
// while a package uses the folder. The packages of one process share the lock; their transfers are kept
// apart by the download worker. The lock ends with the process, however it ends.
#include <filesystem>
#include <memory>
#include <string>

namespace PackSys {

class CacheLock {
public:
    // The lock when no other process holds the folder; null while one does. A lock file that cannot be
    // made at all gives a lock that guards nothing, so the folder's own errors are what is reported.
    static std::shared_ptr<CacheLock> TryAcquire(const std::filesystem::path& folder);

    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    CacheLock(std::string key, int fd) : key_(std::move(key)), fd_(fd) {}

    std::string key_;
    int fd_;
};

} // namespace PackSys
