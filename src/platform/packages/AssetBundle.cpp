/*
 * Opens bundle files and serves their assets by address. An open checks the size, the optional
 * CRC, the header and the whole table of contents before it hands out a bundle, so a read later
 * only looks up an entry and fetches its bytes. Reads name their own file position and leave no
 * state behind in the descriptor. The asynchronous open runs the same code on the one reader
 * thread, which takes jobs from a priority queue, and posts the outcome to the main thread.
 */
#include "platform/packages/AssetBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <queue>
#include <thread>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/packages/FileIO.h"

namespace PackSys {

namespace {

constexpr char Magic[4] = {'K', 'X', 'B', 'N'};
constexpr size_t HeaderSize = 16;
constexpr uint32_t MaxTableSize = 64u << 20;

// Little-endian, whatever the host's byte order: the bytes 34 12 give 0x1234. The size may be at
// most 8, since a shift by 64 or more is undefined.
uint64_t ReadNumber(const uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

// pread may return fewer bytes than asked for, so the loop goes on from what it has. It takes the
// position as an argument and leaves the descriptor's own offset alone, which lets threads share
// one descriptor. End of file before the last byte counts as a format error, not an I/O error.
void ReadExactly(int fd, uint8_t* out, size_t size, uint64_t position, const std::filesystem::path& path) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw Base::IOException("cannot read bundle " + path.string() + ": " + SystemErrorText(errno));
        if (n == 0) throw Base::FormatException("bundle is truncated: " + path.string());
        done += static_cast<size_t>(n);
    }
}

// Works through [position, end) in pieces of 64 KiB, so memory use does not grow with the bundle.
uint32_t CrcFrom(int fd, uint64_t position, uint64_t end, const std::filesystem::path& path) {
    std::vector<uint8_t> buffer(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    while (position < end) {
        size_t size = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - position));
        ReadExactly(fd, buffer.data(), size, position, path);
        crc = crc32(crc, buffer.data(), static_cast<uInt>(size));
        position += size;
    }
    return static_cast<uint32_t>(crc);
}

class ReaderThread {
public:
    ReaderThread() : thread_([this] { Loop(); }) {}
    // Loop returns only once the queue is empty, so jobs still queued at this point are run before
    // the join ends.
    ~ReaderThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void Push(std::function<void()> work, uint32_t priority) {
        {
            std::lock_guard lock(mutex_);
            queue_.push(Job{priority, next_++, std::move(work)});
        }
        wake_.notify_one();
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            // top() gives const access, so the job is copied; pop then destroys the queue's own
            // copy.
            auto work = queue_.top().work;
            queue_.pop();
            // The job runs without the lock, so other threads, and the job itself, can push
            // meanwhile. A job must catch its own exceptions: one that left this thread would
            // terminate the process.
            lock.unlock();
            work();
            lock.lock();
        }
    }

    struct Job {
        uint32_t priority;
        uint64_t sequence;
        std::function<void()> work;
        // The priority queue serves its greatest element first, hence the reversed test on
        // sequence. Priority 5 with sequence 2 goes before priority 0 with sequence 0, which goes
        // before priority 0 with sequence 1.
        bool operator<(const Job& other) const {
            return priority != other.priority ? priority < other.priority : sequence > other.sequence;
        }
    };

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Job> queue_;
    uint64_t next_ = 0;
    bool stopping_ = false;
    // Declared last, so the mutex, the condition variable and the queue exist before Loop starts
    // to use them.
    std::thread thread_;
};

} // namespace

void BackgroundReader::Run(std::function<void()> work, uint32_t priority) {
    // The thread starts with the first call and serves every later one, so jobs run one at a time
    // and a long one holds up the rest, whatever their priority.
    static ReaderThread reader;
    reader.Push(std::move(work), priority);
}

// Takes over the descriptor, which the destructor closes. dataStart is where the header begins in
// the file.
AssetBundle::AssetBundle(int fd, std::filesystem::path path, uint64_t dataStart)
    : fd_(fd), path_(std::move(path)), dataStart_(dataStart) {}

AssetBundle::~AssetBundle() {
    ::close(fd_);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path, uint32_t crc,
                                                       uint64_t offset) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Base::IOException("cannot open bundle " + path.string() + ": " + SystemErrorText(errno));
    // The bundle owns the descriptor from here on, so each throw below closes it.
    std::shared_ptr<AssetBundle> bundle(new AssetBundle(fd, path, offset));
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw Base::IOException("cannot open bundle " + path.string());
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    // The first test keeps the subtraction in the second from wrapping around when the offset lies
    // beyond the file.
    if (fileSize < offset || fileSize - offset < HeaderSize)
        throw Base::FormatException("bundle is truncated: " + path.string());
    // Zero means no check. Any other value costs a read of everything after the offset, before the
    // header is looked at.
    if (crc != 0 && CrcFrom(fd, offset, fileSize, path) != crc)
        throw Base::FormatException("bundle CRC does not match: " + path.string());

    uint8_t header[HeaderSize];
    ReadExactly(fd, header, HeaderSize, offset, path);
    if (std::memcmp(header, Magic, sizeof Magic) != 0)
        throw Base::FormatException("not a bundle: " + path.string());
    if (ReadNumber(header + 4, 2) != FormatVersion)
        throw Base::FormatException("unsupported bundle format version in " + path.string());
    const auto count = static_cast<uint32_t>(ReadNumber(header + 8, 4));
    const auto tableSize = static_cast<uint32_t>(ReadNumber(header + 12, 4));
    const uint64_t dataSize = fileSize - offset;
    // An entry takes at least 18 bytes: 2 for the length, 16 for offset and size. A table of 40
    // bytes can thus hold 2 entries, and a count of 3 is refused. This bounds both the allocation
    // and the reserve below by the real file size.
    if (tableSize > MaxTableSize || tableSize > dataSize - HeaderSize || count > tableSize / 18)
        throw Base::FormatException("bundle table of contents is damaged: " + path.string());

    std::vector<uint8_t> table(tableSize);
    ReadExactly(fd, table.data(), tableSize, offset + HeaderSize, path);
    bundle->entries_.reserve(count);
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (tableSize - at < 2)
            throw Base::FormatException("bundle table of contents is damaged: " + path.string());
        auto length = static_cast<size_t>(ReadNumber(&table[at], 2));
        at += 2;
        if (tableSize - at < length + 16)
            throw Base::FormatException("bundle table of contents is damaged: " + path.string());
        std::string address(reinterpret_cast<const char*>(&table[at]), length);
        at += length;
        // The offset counts from the start of the header, not from the end of the table.
        Entry entry{ReadNumber(&table[at], 8), ReadNumber(&table[at + 8], 8)};
        at += 16;
        // Compared by subtraction, because offset + size could overflow. With 100 bytes of data,
        // offset 90 and size 20 fail, as 20 exceeds the 10 left.
        if (entry.offset > dataSize || entry.size > dataSize - entry.offset)
            throw Base::FormatException("bundle entry lies outside the file: " + path.string());
        if (!bundle->entries_.emplace(std::move(address), entry).second)
            throw Base::FormatException("bundle lists an asset twice: " + path.string());
    }
    // Bytes left over mean that the count and the table size disagree.
    if (at != tableSize) throw Base::FormatException("bundle table of contents is damaged: " + path.string());
    return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path,
                                                                         uint32_t crc, uint64_t offset) {
    auto request = std::make_shared<AssetBundleCreateRequest>();
    // The job holds the request, so the load finishes even if the caller drops it. A failed open
    // completes the request too, with a null bundle and the error text.
    BackgroundReader::Run([request, path, crc, offset]() mutable {
        std::shared_ptr<AssetBundle> bundle;
        std::string error;
        try {
            bundle = LoadFromFile(path, crc, offset);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // The request goes back with the result, so its last reference never dies on the reader.
        Engine::MainThread::Post([request = std::move(request), bundle = std::move(bundle),
                                  error = std::move(error)]() mutable {
            request->bundle_ = std::move(bundle);
            request->error_ = std::move(error);
            request->Complete();
        });
    });
    return request;
}

bool AssetBundle::Contains(std::string_view address) const {
    return entries_.count(std::string(address)) != 0;
}

std::optional<std::vector<uint8_t>> AssetBundle::ReadAsset(std::string_view address) const {
    auto it = entries_.find(std::string(address));
    if (it == entries_.end()) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(it->second.size));
    // Raises a format error if the file has become shorter since it was opened.
    ReadExactly(fd_, bytes.data(), bytes.size(), dataStart_ + it->second.offset, path_);
    return bytes;
}

} // namespace PackSys
