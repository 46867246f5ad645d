#pragma once
// One GET of a download, sent on the engine's web transport: its address, its stall time-out and what
// becomes of its body. Internal to PackSys. Once started, only the transport thread touches a transfer
// until its outcome is handed back.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/io/WebTransport.h"
#include "platform/packages/DownloadRecords.h"
#include "platform/packages/PackageManifest.h"
#include "platform/packages/Sha256.h"

namespace PackSys {

struct TransferOutcome {
    bool ok = false;
    DownloadErrorKind kind = DownloadErrorKind::Network;
    std::string error;
    // The status of the server's answer; 0 when none came.
    int httpStatus = 0;
};

class HttpTransfer : public Engine::WebBodySink, public std::enable_shared_from_this<HttpTransfer> {
public:
    // `timeout`: seconds without any data (or before the first byte) after which the transfer ends.
    HttpTransfer(std::string url, double timeout) : url_(std::move(url)), timeout_(timeout) {}
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    const std::string& Url() const { return url_; }

    // Sets up what the request needs before it is sent; an outcome here means it failed locally.
    virtual std::optional<TransferOutcome> Prepare() { return std::nullopt; }
    // What the transport sends; the transfer itself takes the body, paced by `pacer` when there is one.
    Engine::WebTransfer Request(std::shared_ptr<Engine::WebPacer> pacer);
    // Called once, with what the transport reported.
    TransferOutcome Finish(const Engine::WebTransferOutcome& answer);

    bool OnHead(const Engine::WebResponseHead& head) final;

protected:
    void AddRequestHeader(std::string name, std::string value);
    void Abort(TransferOutcome reason) { failure_ = std::move(reason); }
    // false refuses the answer; the reason must be set with Abort first.
    virtual bool OnAnswer(const Engine::WebResponseHead& head) = 0;
    // Turns the transport's outcome into the transfer's, cleaning up what it kept.
    virtual TransferOutcome Conclude(TransferOutcome outcome) { return outcome; }

    std::optional<TransferOutcome> failure_;

private:
    std::string url_;
    double timeout_;
    int64_t status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
};

// A small body kept in memory (version files, manifests), refused above `maxBytes`.
class MemoryTransfer final : public HttpTransfer {
public:
    MemoryTransfer(std::string url, double timeout, size_t maxBytes)
        : HttpTransfer(std::move(url), timeout), maxBytes_(maxBytes) {}
    std::vector<uint8_t>& Body() { return body_; }

    bool OnBody(const uint8_t* data, size_t size) override;

private:
    bool OnAnswer(const Engine::WebResponseHead& head) override;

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
    // `onBytes` hears of every piece written, on the transport thread.
    FileTransfer(std::string url, double timeout, const BundleInfo& bundle, CacheFilePaths paths,
                 std::function<void(uint64_t added)> onBytes);
    ~FileTransfer() override;

    std::optional<TransferOutcome> Prepare() override;
    bool OnBody(const uint8_t* data, size_t size) override;
    // The bytes the partial file holds, resumed ones included; read from any thread.
    uint64_t Received() const { return written_.load(std::memory_order_relaxed); }

private:
    bool OnAnswer(const Engine::WebResponseHead& head) override;
    TransferOutcome Conclude(TransferOutcome outcome) override;
    bool TakeResumed(const Engine::WebResponseHead& head);
    bool StartWhole(const Engine::WebResponseHead& head);
    void Discard();
    void SetWritten(uint64_t bytes);

    uint64_t expectedSize_;
    CacheFilePaths paths_;
    std::function<void(uint64_t)> onBytes_;
    int fd_ = -1;
    uint64_t resumeFrom_ = 0;
    std::atomic<uint64_t> written_ = 0;
};

// The partial file already holds `size` bytes: it only needs StoreVerified.
bool PartialIsComplete(const CacheFilePaths& paths, uint64_t size);

// Hashes a complete partial file and gives it its final name when the SHA-256 matches the manifest, so a
// wrong file never sits under a right name; a mismatch deletes it.
TransferOutcome StoreVerified(const CacheFilePaths& paths, const BundleInfo& bundle, const std::string& url);

} // namespace PackSys
