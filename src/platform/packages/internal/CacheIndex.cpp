/*
 * Keeps a map from hash to file size in memory, backed by an append-only text file. The
 * constructor replays that file from top to bottom, so the last line for a hash wins; Add and
 * Remove change the map and append a matching line. IsPresent compares the map with the disk, and
 * VerifyOnce adds a full hash whose success is remembered in verified_ for this run. One mutex
 * guards both containers.
 */
#include "platform/packages/internal/CacheIndex.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/packages/FileIO.h"

namespace PackSys {

CacheIndex::CacheIndex(std::filesystem::path bundleFolder)
    : folder_(std::move(bundleFolder)), indexPath_(folder_ / "index") {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    auto bytes = ReadWholeFile(indexPath_, uint64_t{256} << 20);
    // Without a readable index the cache starts out empty.
    if (!bytes) return;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) break;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        Sha256Digest hash{};
        // The shortest valid line is 66 characters: 64 hex digits, a space, and one character of
        // size or '-'.
        if (line.size() < 66 || line[64] != ' ' || !ParseHex32(line.substr(0, 64), hash)) continue;
        if (line[65] == '-') {
            sizes_.erase(std::string(line.substr(0, 64)));
            continue;
        }
        uint64_t size = 0;
        bool digits = true;
        // With size 1844674407370955161 a next digit 5 still fits, giving UINT64_MAX exactly,
        // while 6 lowers the limit to 1844674407370955160 and is refused.
        for (char c : line.substr(65)) {
            // A size past 64 bits is damage too; wrapped round it could match a real file.
            if (c < '0' || c > '9' || size > (UINT64_MAX - static_cast<uint64_t>(c - '0')) / 10) {
                digits = false;
                break;
            }
            size = size * 10 + static_cast<uint64_t>(c - '0');
        }
        if (digits) sizes_[ToHex(hash)] = size;
    }
}

std::filesystem::path CacheIndex::PathOf(const Sha256Digest& hash) const {
    return folder_ / ToHex(hash);
}

bool CacheIndex::IsPresent(const Sha256Digest& hash, uint64_t size) const {
    {
        std::lock_guard lock(mutex_);
        auto it = sizes_.find(ToHex(hash));
        if (it == sizes_.end() || it->second != size) return false;
    }
    // The mutex is already released, so other threads do not wait for the file system.
    std::error_code ec;
    auto actual = std::filesystem::file_size(PathOf(hash), ec);
    return !ec && actual == size;
}

// Does not check the file itself; the caller must have compared its hash first.
void CacheIndex::Add(const Sha256Digest& hash, uint64_t size) {
    std::string line = ToHex(hash) + " " + std::to_string(size) + "\n";
    std::lock_guard lock(mutex_);
    sizes_[ToHex(hash)] = size;
    verified_.insert(ToHex(hash));
    int fd = ::open(indexPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // The entry still counts for this run, but the next run will not know the file.
    if (fd < 0) return;
    // One write per line, so lines from a killed run are whole or cut at the end, never interleaved.
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

void CacheIndex::Remove(const Sha256Digest& hash) {
    // The "-" line cancels earlier size lines when the index is replayed.
    std::string line = ToHex(hash) + " -\n";
    std::lock_guard lock(mutex_);
    sizes_.erase(ToHex(hash));
    verified_.erase(ToHex(hash));
    std::error_code ec;
    std::filesystem::remove(PathOf(hash), ec);
    int fd = ::open(indexPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

bool CacheIndex::VerifyOnce(const Sha256Digest& hash, uint64_t size) {
    // Called without the mutex held: IsPresent and Remove lock it themselves, and std::mutex
    // cannot be locked twice by one thread.
    if (!IsPresent(hash, size)) return false;
    {
        std::lock_guard lock(mutex_);
        if (verified_.count(ToHex(hash))) return true;
    }
    const auto actual = Sha256::OfFile(PathOf(hash));
    // A file that cannot be read is dropped like one whose hash differs.
    if (!actual || *actual != hash) {
        Remove(hash);
        return false;
    }
    std::lock_guard lock(mutex_);
    verified_.insert(ToHex(hash));
    return true;
}

} // namespace PackSys
