#pragma once
// One HTTP GET on the download worker's thread: a libcurl easy handle, its time-out and how its body is
// kept. Internal to PackSys; only the worker thread touches a transfer once it is started.
#include <curl/curl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/packages/DownloadRecords.h"
#include "platform/packages/PackageManifest.h"
#include "platform/packages/Sha256.h"
#include "platform/packages/internal/TokenBucket.h"

namespace PackSys {

struct TransferOutcome {
    bool ok = false;
    DownloadErrorKind kind = DownloadErrorKind::Network;
    std::string error;
};

class HttpTransfer {
public:
    // `timeout`: seconds without any data (or before the first byte) after which the transfer ends.
    HttpTransfer(std::string url, double timeout);
    virtual ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    CURL* Handle() const { return easy_; }
    const std::string& Url() const { return url_; }

    // Sets up what the request needs before it is sent; an outcome here means it failed locally.
    virtual std::optional<TransferOutcome> Prepare() { return std::nullopt; }
    // A paused transfer waits for the rate cap, not for the server, so it never counts as stalled.
    bool Stalled(double now) const;
    void Abort(TransferOutcome reason) { failure_ = std::move(reason); }
    // The download's rate cap: the body is paused while `bucket` is empty. Worker thread only.
    void PaceWith(TokenBucket* bucket) { bucket_ = bucket; }
    // Resumes a paused body once the bucket has tokens again; true when it did.
    bool ResumeIfAllowed(double now);
    // Called once, after the handle left the multi stack.
    TransferOutcome Finish(CURLcode code);

protected:
    long Status() const;
    void AddRequestHeader(const std::string& line);
    // false stops the transfer; the reason must be set with Abort first.
    virtual bool OnBody(const uint8_t* data, size_t size) = 0;
    virtual void OnResponseStart() {}
    virtual void OnHeader(std::string_view name, std::string_view value) { (void)name, (void)value; }
    // Turns the transport's outcome into the transfer's, cleaning up what it kept.
    virtual TransferOutcome Conclude(TransferOutcome outcome) { return outcome; }

    std::optional<TransferOutcome> failure_;

private:
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

    CURL* easy_;
    std::string url_;
    double timeout_;
    double lastActivity_;
    TokenBucket* bucket_ = nullptr;
    bool paused_ = false;
    curl_slist* headers_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

// A small body kept in memory (version files, manifests), refused above `maxBytes`.
class MemoryTransfer final : public HttpTransfer {
public:
    MemoryTransfer(std::string url, double timeout, size_t maxBytes)
        : HttpTransfer(std::move(url), timeout), maxBytes_(maxBytes) {}
    std::vector<uint8_t>& Body() { return body_; }

private:
    bool OnBody(const uint8_t* data, size_t size) override;

    size_t maxBytes_;
    std::vector<uint8_t> body_;
};

// Where a cached bundle and its partial download live, all named by the bundle's SHA-256.
struct CacheFilePaths {
    std::filesystem::path final;
    std::filesystem::path partial;
    std::filesystem::path validator;

    static CacheFilePaths For(const std::filesystem::path& folder, const Sha256Digest& hash);
};

// A bundle streamed to its partial file. It succeeds when the body has the manifest's size, also when the
// connection broke after the last byte; the hash is checked afterwards by StoreVerified, off the transfer
// thread. A partial file from an earlier attempt is resumed with Range and If-Range when the server gave a
// validator for it; otherwise it starts again. One that already has the full size is not fetched at all
// (see PartialIsComplete).
class FileTransfer final : public HttpTransfer {
public:
    FileTransfer(std::string url, double timeout, const BundleInfo& bundle, CacheFilePaths paths,
                 std::function<void(uint64_t received)> onBytes);
    ~FileTransfer() override;

    std::optional<TransferOutcome> Prepare() override;

private:
    bool OnBody(const uint8_t* data, size_t size) override;
    void OnResponseStart() override;
    void OnHeader(std::string_view name, std::string_view value) override;
    TransferOutcome Conclude(TransferOutcome outcome) override;
    bool StartBody();
    void Discard();

    uint64_t expectedSize_;
    CacheFilePaths paths_;
    std::function<void(uint64_t)> onBytes_;
    int fd_ = -1;
    uint64_t resumeFrom_ = 0;
    uint64_t written_ = 0;
    bool bodyStarted_ = false;
    std::string etag_, lastModified_, contentRange_;
};

// The partial file already holds `size` bytes: it only needs StoreVerified.
bool PartialIsComplete(const CacheFilePaths& paths, uint64_t size);

// Hashes a complete partial file and gives it its final name when the SHA-256 matches the manifest, so a
// wrong file never sits under a right name; a mismatch deletes it.
TransferOutcome StoreVerified(const CacheFilePaths& paths, const BundleInfo& bundle, const std::string& url);

} // namespace PackSys
