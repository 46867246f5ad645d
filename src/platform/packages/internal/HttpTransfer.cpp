/*
 * Carries out one download: builds the request, takes the answer's head and body as they arrive,
 * and turns the transport's report into an outcome. Prepare must run before Request, because
 * Request copies the headers that Prepare may add. When the head or a piece of the body is
 * refused, Abort stores the reason, and Finish prefers it to the transport's own. The file variant
 * writes to a partial file that a later attempt can continue, and StoreVerified gives it its final
 * name only once its hash matches.
 */
#include "platform/packages/internal/HttpTransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/packages/FileIO.h"

namespace PackSys {

const char* ToString(DownloadErrorKind kind) {
    switch (kind) {
    case DownloadErrorKind::Network:
        return "network";
    case DownloadErrorKind::HttpStatus:
        return "http status";
    case DownloadErrorKind::HashMismatch:
        return "hash mismatch";
    case DownloadErrorKind::Disk:
        return "disk";
    case DownloadErrorKind::Encoding:
        return "encoding";
    }
    return "unknown";
}

Engine::WebTransfer HttpTransfer::Request(std::shared_ptr<Engine::WebPacer> pacer) {
    Engine::WebTransfer request;
    request.url = url_;
    request.headers = headers_;
    request.stallSeconds = timeout_;
    request.webOnly = true;
    // shared_from_this needs a shared_ptr to own the transfer already; on a stack object it would
    // throw.
    request.sink = shared_from_this();
    request.pacer = std::move(pacer);
    return request;
}

void HttpTransfer::AddRequestHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

bool HttpTransfer::OnHead(const Engine::WebResponseHead& head) {
    status_ = head.status;
    return OnAnswer(head);
}

TransferOutcome HttpTransfer::Finish(const Engine::WebTransferOutcome& answer) {
    using Status = Engine::WebTransferOutcome::Status;
    TransferOutcome outcome;
    // A reason stored by Abort wins over whatever the transport reports, since it names the actual
    // cause, such as a failed write.
    if (failure_) {
        outcome = *failure_;
    } else if (answer.status == Status::Refused) {
        // Nothing of such an answer was kept: it is not a partial file to resume onto.
        outcome.kind = DownloadErrorKind::Encoding;
        outcome.error = answer.error;
    } else if (answer.status == Status::TimedOut) {
        outcome.error = "network error: timed out waiting for data";
    } else if (answer.status != Status::Answered) {
        outcome.error = "network error: " + answer.error;
    } else if (status_ < 200 || status_ >= 300) {
        outcome.kind = DownloadErrorKind::HttpStatus;
        outcome.error = "HTTP status " + std::to_string(status_);
    } else {
        outcome.ok = true;
    }
    if (!outcome.ok) outcome.error += " [" + url_ + "]";
    outcome.httpStatus = status_;
    return Conclude(std::move(outcome));
}

bool MemoryTransfer::OnAnswer(const Engine::WebResponseHead& head) {
    if (head.status >= 300) {
        Abort({false, DownloadErrorKind::HttpStatus, "HTTP status " + std::to_string(head.status)});
        return false;
    }
    return true;
}

bool MemoryTransfer::OnBody(const uint8_t* data, size_t size) {
    // Checked before the insert, so body_ never exceeds the limit: with 100 allowed and 90 held, a
    // piece of 10 fits and one of 11 is refused.
    if (body_.size() + size > maxBytes_) {
        Abort({false, DownloadErrorKind::Network,
               "response is larger than " + std::to_string(maxBytes_) + " bytes"});
        return false;
    }
    body_.insert(body_.end(), data, data + size);
    return true;
}

CacheFilePaths CacheFilePaths::For(const std::filesystem::path& folder, const Sha256Digest& hash) {
    std::string name = ToHex(hash);
    return {folder / name, folder / (name + ".part"), folder / (name + ".part.tag")};
}

FileTransfer::FileTransfer(std::string url, double timeout, const BundleInfo& bundle, CacheFilePaths paths,
                           std::function<void(uint64_t)> onBytes)
    : HttpTransfer(std::move(url), timeout), expectedSize_(bundle.fileSize), paths_(std::move(paths)),
      onBytes_(std::move(onBytes)) {}

FileTransfer::~FileTransfer() {
    if (fd_ >= 0) ::close(fd_);
}

void FileTransfer::SetWritten(uint64_t bytes) {
    written_.store(bytes, std::memory_order_relaxed);
}

std::optional<TransferOutcome> FileTransfer::Prepare() {
    std::error_code ec;
    std::filesystem::create_directories(paths_.partial.parent_path(), ec);
    fd_ = ::open(paths_.partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return TransferOutcome{false, DownloadErrorKind::Disk,
                               "cannot write " + paths_.partial.string() + ": " + SystemErrorText(errno)};
    // Seeking to the end yields the size and also leaves the position where a resumed body must be
    // appended.
    off_t existing = ::lseek(fd_, 0, SEEK_END);
    auto validator = ReadWholeFile(paths_.validator, 1024);
    // Resuming needs some bytes, fewer than the full size, and a stored validator. With 400 of
    // 1000 bytes the request asks for "bytes=400-", and If-Range makes the server send the whole
    // file if it has changed since.
    if (existing > 0 && static_cast<uint64_t>(existing) < expectedSize_ && validator && !validator->empty()) {
        resumeFrom_ = static_cast<uint64_t>(existing);
        SetWritten(resumeFrom_);
        AddRequestHeader("Range", "bytes=" + std::to_string(resumeFrom_) + "-");
        AddRequestHeader("If-Range", std::string(validator->begin(), validator->end()));
        return std::nullopt;
    }
    // The position must return to 0 as well: after the seek above, writing to the emptied file
    // would leave a gap of zeros at its start.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return TransferOutcome{false, DownloadErrorKind::Disk, "cannot reset " + paths_.partial.string()};
    std::filesystem::remove(paths_.validator, ec);
    return std::nullopt;
}

bool FileTransfer::OnAnswer(const Engine::WebResponseHead& head) {
    if (head.status >= 300) {
        Abort({false, DownloadErrorKind::HttpStatus, "HTTP status " + std::to_string(head.status)});
        return false;
    }
    return head.status == 206 ? TakeResumed(head) : StartWhole(head);
}

bool FileTransfer::TakeResumed(const Engine::WebResponseHead& head) {
    const std::string contentRange(head.Header("content-range"));
    // The range must begin exactly where the partial file ends, or the pieces would not join up.
    // With 400 bytes held, "bytes 400-999/1000" passes, and the dash keeps "bytes 4000-" from
    // matching. A 206 that no range was requested for is refused too.
    if (resumeFrom_ == 0 || !contentRange.starts_with("bytes " + std::to_string(resumeFrom_) + "-")) {
        Abort({false, DownloadErrorKind::Network, "server answered an unexpected range: " + contentRange});
        Discard();
        return false;
    }
    // Held bytes are reported only now that the server agreed to continue, so a restart from zero
    // never counts them.
    onBytes_(resumeFrom_);
    return true;
}

// A whole body: the server did not resume (the file changed, or it ignores ranges).
bool FileTransfer::StartWhole(const Engine::WebResponseHead& head) {
    if (resumeFrom_ > 0) {
        SetWritten(0);
        resumeFrom_ = 0;
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
            Abort({false, DownloadErrorKind::Disk, "cannot reset " + paths_.partial.string()});
            return false;
        }
    }
    // Only a strong validator may guard a later resume.
    const std::string_view etag = head.Header("etag");
    // A weak ETag (W/) does not promise identical bytes, so Last-Modified is used instead; if that
    // is missing too, the validator is empty and a later attempt starts over.
    std::string validator(!etag.empty() && !etag.starts_with("W/") ? etag : head.Header("last-modified"));
    std::error_code ec;
    if (validator.empty()) {
        std::filesystem::remove(paths_.validator, ec);
    } else if (!WriteFileAtomically(paths_.validator,
                                    {reinterpret_cast<const uint8_t*>(validator.data()), validator.size()})
                    .empty()) {
        std::filesystem::remove(paths_.validator, ec);
    }
    return true;
}

bool FileTransfer::OnBody(const uint8_t* data, size_t size) {
    const uint64_t written = Received();
    // Tested before writing, with resumed bytes counted. The kind is not Network, so Conclude
    // cannot turn the refusal into a success when the file was already full and more data came.
    if (written + size > expectedSize_) {
        Abort({false, DownloadErrorKind::HashMismatch,
               "file is larger than the manifest's " + std::to_string(expectedSize_) + " bytes"});
        Discard();
        return false;
    }
    size_t done = 0;
    // write may take fewer bytes than asked or be interrupted by a signal, so it repeats until the
    // whole piece is stored.
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Abort({false, DownloadErrorKind::Disk,
                   "cannot write " + paths_.partial.string() + ": " + SystemErrorText(errno)});
            // The space is given back; there is nothing worth resuming on a full disk.
            Discard();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Advanced only after the whole piece is written, so Received never runs ahead of the file.
    SetWritten(written + size);
    onBytes_(size);
    return true;
}

void FileTransfer::Discard() {
    std::error_code ec;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    std::filesystem::remove(paths_.partial, ec);
    std::filesystem::remove(paths_.validator, ec);
}

TransferOutcome FileTransfer::Conclude(TransferOutcome outcome) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const uint64_t written = Received();
    // Every byte arrived and then the connection broke (say, before the chunked body's end): the hash
    // decides, and a complete file is never fetched again.
    if (!outcome.ok && outcome.kind == DownloadErrorKind::Network && written == expectedSize_ &&
        expectedSize_ > 0)
        return {true, DownloadErrorKind::Network, {}};
    if (!outcome.ok) {
        const bool unusable =
            outcome.kind == DownloadErrorKind::HttpStatus || outcome.kind == DownloadErrorKind::Encoding;
        std::error_code ec;
        // Prepare created this file, so an error answer would otherwise leave an empty one behind.
        // Resumed bytes count as written, so a file that holds some is kept.
        if (unusable && written == 0) std::filesystem::remove(paths_.partial, ec);
        return outcome;
    }
    if (written < expectedSize_) {
        // Kept for a resume: the body was cut short.
        return {false, DownloadErrorKind::Network,
                "body cut short at " + std::to_string(written) + " of " + std::to_string(expectedSize_) +
                    " bytes [" + Url() + "]"};
    }
    return outcome;
}

bool PartialIsComplete(const CacheFilePaths& paths, uint64_t size) {
    std::error_code ec;
    const auto existing = std::filesystem::file_size(paths.partial, ec);
    // On an error file_size returns the largest possible value, so ec has to be checked; a size of
    // 0 never counts as complete.
    return !ec && size > 0 && existing == size;
}

TransferOutcome StoreVerified(const CacheFilePaths& paths, const BundleInfo& bundle, const std::string& url) {
    std::error_code ec;
    auto hash = Sha256::OfFile(paths.partial);
    if (!hash) return {false, DownloadErrorKind::Disk, "cannot read " + paths.partial.string()};
    if (*hash != bundle.fileHash) {
        std::filesystem::remove(paths.partial, ec);
        std::filesystem::remove(paths.validator, ec);
        return {false, DownloadErrorKind::HashMismatch, "SHA-256 does not match the manifest [" + url + "]"};
    }
    // Renaming within the folder gives the bundle its name in one step, so no half-written file
    // appears under it. The validator goes only afterwards; if the rename fails, the complete
    // partial file stays for another try.
    std::filesystem::rename(paths.partial, paths.final, ec);
    if (ec)
        return {false, DownloadErrorKind::Disk, "cannot store " + paths.final.string() + ": " + ec.message()};
    std::filesystem::remove(paths.validator, ec);
    return {true, DownloadErrorKind::Network, {}};
}

} // namespace PackSys
