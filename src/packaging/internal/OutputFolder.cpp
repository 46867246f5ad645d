/*
 * Puts build output in place in two steps: a file is first made in a private staging folder under
 * the root, then Publish alone gives it its final name and adds it to the caller's list of written
 * paths. Staging under the root is what lets rename and link work without copying. A process-wide
 * registry holds the staging folders of live objects; RemoveStagingFolders empties it and sets a
 * flag that makes later constructors and StagingFile calls throw.
 */
#include "packaging/internal/OutputFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>

#include "packaging/StagingFolders.h"
#include "platform/base/Errors.h"
#include "platform/packages/FileIO.h"

namespace {

namespace fs = std::filesystem;

// The mutex guards `folders`; `stopping` is atomic because StagingFile reads it without the lock.
struct StagingRegistry {
    std::mutex mutex;
    std::set<fs::path> folders;
    // Set when the process is stopping: no staging file is handed out after it.
    std::atomic<bool> stopping{false};
};

StagingRegistry& Staging() {
    // Never destroyed: a signal may arrive while the process exits.
    static auto* registry = new StagingRegistry;
    return *registry;
}

// Takes the reason from errno, so it fits only the POSIX calls here; the std::filesystem calls
// report through an error_code instead.
std::string Errno(const std::string& what, const fs::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// Syncing a folder makes the names in it durable, which syncing the file alone does not promise.
void Flush(const fs::path& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Base::IOException(Errno("cannot open", path));
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) throw Base::IOException(Errno("cannot flush", path));
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // A failed file_size returns the largest value, so one failure makes the sizes differ and two
    // leave `ec` set; either way the answer is false.
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 16), q(1 << 16);
    // The last, short read ends the loop, but its bytes are compared first: two files of 70000
    // bytes are compared as 65536 and then 4464 bytes.
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), static_cast<size_t>(x.gcount())) != 0)
            return false;
    }
    // A file that could not be opened or read to its end has no eof flag and counts as different.
    return x.eof() && y.eof();
}

// The size is compared first, which spares hashing a file that cannot match.
bool HasContent(const fs::path& file, uint64_t size, const PackSys::Sha256Digest& hash) {
    std::error_code ec;
    if (fs::file_size(file, ec) != size || ec) return false;
    std::ifstream in(file, std::ios::binary);
    PackSys::Sha256 sha;
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        sha.Update({reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(in.gcount())});
    }
    return sha.Finish() == hash;
}

[[noreturn]] void PublishedWithOtherContent(const fs::path& target) {
    throw Base::ArgumentException(target.string() +
                                  " is published already with other content: give the build a new version");
}

} // namespace

OutputFolder::OutputFolder(fs::path folder, Kind kind, std::vector<fs::path>& written)
    : root_(std::move(folder)), kind_(kind), written_(written) {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) throw Base::IOException("cannot create " + root_.string() + ": " + ec.message());
    // mkdtemp overwrites the six X characters in place, so it needs a writable string and not a
    // path.
    std::string pattern = (root_ / ".kx-pack-XXXXXX").string();
    auto& registry = Staging();
    // The lock spans the `stopping` test, the creation and the insert, so RemoveStagingFolders
    // either finds this folder registered or makes the constructor throw; no folder slips in
    // between.
    std::lock_guard lock(registry.mutex);
    if (registry.stopping.load()) throw Base::IOException("the build was stopped");
    if (!::mkdtemp(pattern.data())) throw Base::IOException(Errno("cannot create a staging folder in", root_));
    staging_ = pattern;
    registry.folders.insert(staging_);
}

OutputFolder::~OutputFolder() {
    auto& registry = Staging();
    std::lock_guard lock(registry.mutex);
    std::error_code ec;
    // Removal errors are dropped, as a destructor must not throw. A file published by link keeps
    // its data, since only the staging name goes.
    fs::remove_all(staging_, ec);
    registry.folders.erase(staging_);
}

fs::path OutputFolder::StagingFile() {
    if (Staging().stopping.load()) throw Base::IOException("the build was stopped");
    // Gives a name and creates nothing, which copy_file and create_hard_link rely on: both fail on
    // an existing target. The counter is a plain int, so one object must not be used from several
    // threads at once.
    return staging_ / std::to_string(next_++);
}

void OutputFolder::Bytes(const std::string& name, std::span<const uint8_t> bytes) {
    Publish(name, Stage(bytes), kind_ == Kind::Replaceable);
}

void OutputFolder::Replace(const std::string& name, std::span<const uint8_t> bytes) {
    Publish(name, Stage(bytes), true);
}

// An existing file that cannot be read counts as other content. Passing here reserves nothing:
// Publish compares again if the name appears in the meantime.
void OutputFolder::ExpectPublishable(const std::string& name, std::span<const uint8_t> bytes) const {
    const fs::path target = root_ / name;
    if (kind_ != Kind::Immutable || !fs::exists(target)) return;
    const auto published = PackSys::ReadWholeFile(target);
    if (!published || !std::equal(published->begin(), published->end(), bytes.begin(), bytes.end()))
        PublishedWithOtherContent(target);
}

fs::path OutputFolder::Stage(std::span<const uint8_t> bytes) {
    const fs::path staged = StagingFile();
    std::ofstream out(staged, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only at this point
    // and the stream's destructor would hide that.
    out.close();
    if (!out) throw Base::IOException("cannot write " + staged.string());
    return staged;
}

void OutputFolder::File(const std::string& name, const fs::path& source) {
    const fs::path staged = StagingFile();
    std::error_code ec;
    fs::copy_file(source, staged, ec);
    if (ec) throw Base::IOException("cannot copy " + source.string() + ": " + ec.message());
    Publish(name, staged, kind_ == Kind::Replaceable);
}

void OutputFolder::Bundle(const std::string& name, const fs::path& source, uint64_t size,
                          const PackSys::Sha256Digest& hash) {
    const fs::path target = root_ / name;
    // A bundle already in place is neither copied nor added to the written list.
    if (kind_ == Kind::Immutable && fs::exists(target)) {
        if (!HasContent(target, size, hash)) PublishedWithOtherContent(target);
        return;
    }
    const fs::path staged = StagingFile();
    std::error_code ec;
    // Linking fails across file systems, for example; the copy then overwrites `ec`, so only its
    // own failure is raised. A linked file shares its data with `source`, which must not be
    // changed in place afterwards.
    fs::create_hard_link(source, staged, ec);
    if (ec) fs::copy_file(source, staged, ec);
    if (ec) throw Base::IOException("cannot copy " + source.string() + ": " + ec.message());
    Publish(name, staged, kind_ == Kind::Replaceable);
}

void OutputFolder::Publish(const std::string& name, const fs::path& staged, bool replace) {
    const fs::path target = root_ / name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw Base::IOException("cannot create " + target.parent_path().string() + ": " + ec.message());
    // The content must be on disk before the name exists, or a crash could leave a published name
    // with missing data.
    Flush(staged, false);
    if (replace) {
        if (::rename(staged.c_str(), target.c_str()) != 0) throw Base::IOException(Errno("cannot replace", target));
    } else if (::link(staged.c_str(), target.c_str()) != 0) {
        // link never replaces: a name published meanwhile is compared, never overwritten.
        if (errno != EEXIST) throw Base::IOException(Errno("cannot publish", target));
        if (!SameBytes(staged, target)) PublishedWithOtherContent(target);
        // Equal content is a success, but the path is not recorded, since this call did not write
        // it.
        return;
    }
    Flush(target.parent_path(), true);
    written_.push_back(target);
}

void RemoveStagingFolders() {
    auto& registry = Staging();
    // Set before the lock is taken: StagingFile refuses at once, and a constructor waiting for the
    // mutex sees the flag when it gets in.
    registry.stopping = true;
    std::lock_guard lock(registry.mutex);
    for (const auto& folder : registry.folders) {
        // A write that began before `stopping` may still create its file while the folder is emptied;
        // once the folder is gone no new file can appear in it.
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::error_code ec;
            fs::remove_all(folder, ec);
            if (!fs::exists(folder, ec)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    registry.folders.clear();
}
