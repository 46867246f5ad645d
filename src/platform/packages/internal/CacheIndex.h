#pragma once
// The cache's record of which downloaded bundles were verified when they were written: one line per
// file ("<sha256 hex> <size>"), appended as files arrive. Finding what is present reads this index and
// the files' sizes. A line cut short by a kill is ignored. Files can be damaged after they were stored,
// so each run hashes a listed file once more before it first uses it (VerifyOnce), off the main thread.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/packages/Sha256.h"

namespace PackSys {

class CacheIndex {
public:
    explicit CacheIndex(std::filesystem::path bundleFolder);

    const std::filesystem::path& BundleFolder() const { return folder_; }
    std::filesystem::path PathOf(const Sha256Digest& hash) const;

    // Listed with this size and the file still has it.
    bool IsPresent(const Sha256Digest& hash, uint64_t size) const;
    // Records a verified file (verified for this run too). Thread-safe.
    void Add(const Sha256Digest& hash, uint64_t size);
    // True when the file is present and its SHA-256, leading bytes included, is `hash`; hashed at most
    // once per run. A damaged file is removed, so a downloader fetches it again. Thread-safe; it reads
    // the whole file, so never on the main thread.
    bool VerifyOnce(const Sha256Digest& hash, uint64_t size);
    // Forgets a file that turned out damaged, and deletes it.
    void Remove(const Sha256Digest& hash);

private:
    std::filesystem::path folder_;
    std::filesystem::path indexPath_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, uint64_t> sizes_;
    std::unordered_set<std::string> verified_;
};

} // namespace PackSys
