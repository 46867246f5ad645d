#include "platform/packages/internal/HttpTransfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/engine/time/Clock.h"
#include "platform/packages/FileIO.h"

namespace PackSys {

namespace {

double Now() {
    return Engine::Clock::Current().Now();
}

std::string Trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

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
    }
    return "unknown";
}

HttpTransfer::HttpTransfer(std::string url, double timeout)
    : easy_(curl_easy_init()), url_(std::move(url)), timeout_(timeout), lastActivity_(Now()) {
    if (!easy_) throw std::bad_alloc();
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::WriteCallback);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 64L * 1024L);
}

HttpTransfer::~HttpTransfer() {
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headers_);
}

void HttpTransfer::AddRequestHeader(const std::string& line) {
    headers_ = curl_slist_append(headers_, line.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
}

bool HttpTransfer::Stalled(double now) const {
    return !paused_ && now - lastActivity_ > timeout_;
}

bool HttpTransfer::ResumeIfAllowed(double now) {
    if (!paused_ || !bucket_->HasTokens(now)) return false;
    paused_ = false;
    lastActivity_ = now;
    // May deliver the held data at once, from inside this call.
    curl_easy_pause(easy_, CURLPAUSE_CONT);
    return true;
}

long HttpTransfer::Status() const {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t HttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    const double now = Now();
    transfer->lastActivity_ = now;
    size_t bytes = size * count;
    if (transfer->bucket_ && !transfer->bucket_->HasTokens(now)) {
        // libcurl keeps these bytes and hands them over again after the resume.
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (!transfer->OnBody(reinterpret_cast<const uint8_t*>(data), bytes)) return 0;
    if (transfer->bucket_) transfer->bucket_->Take(bytes, now);
    return bytes;
}

size_t HttpTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HttpTransfer*>(self);
    transfer->lastActivity_ = Now();
    size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        transfer->OnResponseStart();
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        transfer->OnHeader(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
    }
    return bytes;
}

TransferOutcome HttpTransfer::Finish(CURLcode code) {
    TransferOutcome outcome;
    long status = Status();
    if (failure_) {
        outcome = *failure_;
    } else if (code != CURLE_OK) {
        outcome.error = std::string("network error: ") + curl_easy_strerror(code);
        if (errorBuffer_[0]) outcome.error += std::string(" (") + errorBuffer_ + ")";
    } else if (status < 200 || status >= 300) {
        outcome.kind = DownloadErrorKind::HttpStatus;
        outcome.error = "HTTP status " + std::to_string(status);
    } else {
        outcome.ok = true;
    }
    if (!outcome.ok) outcome.error += " [" + url_ + "]";
    return Conclude(std::move(outcome));
}

bool MemoryTransfer::OnBody(const uint8_t* data, size_t size) {
    long status = Status();
    if (status >= 300) {
        Abort({false, DownloadErrorKind::HttpStatus, "HTTP status " + std::to_string(status)});
        return false;
    }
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

std::optional<TransferOutcome> FileTransfer::Prepare() {
    std::error_code ec;
    std::filesystem::create_directories(paths_.partial.parent_path(), ec);
    fd_ = ::open(paths_.partial.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        return TransferOutcome{false, DownloadErrorKind::Disk,
                               "cannot write " + paths_.partial.string() + ": " + SystemErrorText(errno)};
    off_t existing = ::lseek(fd_, 0, SEEK_END);
    auto validator = ReadWholeFile(paths_.validator, 1024);
    if (existing > 0 && static_cast<uint64_t>(existing) < expectedSize_ && validator && !validator->empty()) {
        resumeFrom_ = static_cast<uint64_t>(existing);
        written_ = resumeFrom_;
        AddRequestHeader("Range: bytes=" + std::to_string(resumeFrom_) + "-");
        AddRequestHeader("If-Range: " + std::string(validator->begin(), validator->end()));
        return std::nullopt;
    }
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
        return TransferOutcome{false, DownloadErrorKind::Disk, "cannot reset " + paths_.partial.string()};
    std::filesystem::remove(paths_.validator, ec);
    return std::nullopt;
}

void FileTransfer::OnResponseStart() {
    etag_.clear();
    lastModified_.clear();
    contentRange_.clear();
}

void FileTransfer::OnHeader(std::string_view name, std::string_view value) {
    if (name == "etag")
        etag_ = value;
    else if (name == "last-modified")
        lastModified_ = value;
    else if (name == "content-range")
        contentRange_ = value;
}

bool FileTransfer::StartBody() {
    bodyStarted_ = true;
    long status = Status();
    if (status >= 300) {
        Abort({false, DownloadErrorKind::HttpStatus, "HTTP status " + std::to_string(status)});
        return false;
    }
    if (status == 206) {
        if (resumeFrom_ == 0 || !contentRange_.starts_with("bytes " + std::to_string(resumeFrom_) + "-")) {
            Abort(
                {false, DownloadErrorKind::Network, "server answered an unexpected range: " + contentRange_});
            Discard();
            return false;
        }
        onBytes_(written_);
        return true;
    }
    // A whole body: the server did not resume (the file changed, or it ignores ranges).
    if (resumeFrom_ > 0) {
        written_ = 0;
        resumeFrom_ = 0;
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
            Abort({false, DownloadErrorKind::Disk, "cannot reset " + paths_.partial.string()});
            return false;
        }
    }
    // Only a strong validator may guard a later resume.
    std::string validator = !etag_.empty() && !etag_.starts_with("W/") ? etag_ : lastModified_;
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
    if (!bodyStarted_ && !StartBody()) return false;
    if (written_ + size > expectedSize_) {
        Abort({false, DownloadErrorKind::HashMismatch,
               "file is larger than the manifest's " + std::to_string(expectedSize_) + " bytes"});
        Discard();
        return false;
    }
    size_t done = 0;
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
    written_ += size;
    onBytes_(written_);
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
    // Every byte arrived and then the connection broke (say, before the chunked body's end): the hash
    // decides, and a complete file is never fetched again.
    if (!outcome.ok && outcome.kind == DownloadErrorKind::Network && written_ == expectedSize_ &&
        expectedSize_ > 0)
        return {true, DownloadErrorKind::Network, {}};
    if (!outcome.ok) {
        if (outcome.kind == DownloadErrorKind::HttpStatus) {
            std::error_code ec;
            if (written_ == 0) std::filesystem::remove(paths_.partial, ec);
        }
        return outcome;
    }
    if (written_ < expectedSize_) {
        // Kept for a resume: the body was cut short.
        return {false, DownloadErrorKind::Network,
                "body cut short at " + std::to_string(written_) + " of " + std::to_string(expectedSize_) +
                    " bytes [" + Url() + "]"};
    }
    return outcome;
}

bool PartialIsComplete(const CacheFilePaths& paths, uint64_t size) {
    std::error_code ec;
    const auto existing = std::filesystem::file_size(paths.partial, ec);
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
    std::filesystem::rename(paths.partial, paths.final, ec);
    if (ec)
        return {false, DownloadErrorKind::Disk, "cannot store " + paths.final.string() + ": " + ec.message()};
    std::filesystem::remove(paths.validator, ec);
    return {true, DownloadErrorKind::Network, {}};
}

} // namespace PackSys
