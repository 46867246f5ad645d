#pragma once
// PackSys's download policy, on its own thread over the engine's web transport: how many files go at
// once, which content root each attempt goes to, retries with back-off, resuming, verifying off the
// transport thread and storing. None of it waits for a frame, so the throughput does not depend on the
// frame rate. Results are handed to callbacks on the worker thread; the callers post them to the main
// thread. Stall time-outs and back-offs follow the engine's clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/packages/internal/CacheIndex.h"
#include "platform/packages/ContentRoots.h"
#include "platform/packages/DownloadRecords.h"
#include "platform/packages/PackageManifest.h"

namespace PackSys {

struct FetchResult {
    bool ok = false;
    DownloadErrorKind kind = DownloadErrorKind::Network;
    std::string error;
    std::vector<uint8_t> body;
    // The status of the last root's answer; 0 when none came.
    int httpStatus = 0;
};

struct FetchRequest {
    // Each root is tried once, in order, until one answers.
    ContentRoots roots;
    std::string fileName;
    double timeout = 60;
    size_t maxBytes = 1 << 20;
};

struct DownloadFile {
    BundleInfo bundle;
    // Fetched instead of the bundle while the cache holds its base; any failure on that road falls back
    // to the whole bundle, once.
    std::optional<DeltaInfo> delta;

    // The bytes this file is expected to fetch.
    uint64_t FetchSize() const { return delta ? delta->fileSize : bundle.fileSize; }
};

struct DownloadRequest {
    std::vector<DownloadFile> files;
    // A file's attempt n goes to root n (see ContentRoots).
    ContentRoots roots;
    int maxConcurrency = 10;
    int retryCount = 3;
    double timeout = 60;
    // Bytes per second over all the download's transfers; 0: no cap.
    int64_t maxBytesPerSecond = 0;
    std::shared_ptr<CacheIndex> cache;
};

// Told about a download's course, on the worker thread.
class DownloadListener {
public:
    virtual ~DownloadListener() = default;
    // `totalBytes` grows when a delta falls back to its whole bundle.
    virtual void OnProgress(int32_t completedFiles, int64_t receivedBytes, int64_t totalBytes) = 0;
    virtual void OnDeltaFallback(const DownloadFile& file, const std::string& reason) = 0;
    virtual void OnFileError(const DownloadFile& file, DownloadErrorKind kind, const std::string& error) = 0;
    virtual void OnFinished(bool succeeded, const std::string& error) = 0;
};

class DownloadJob;

class TransferWorker {
public:
    static TransferWorker& Shared();
    ~TransferWorker();

    void Fetch(FetchRequest request, std::function<void(FetchResult)> done);
    std::shared_ptr<DownloadJob> Download(DownloadRequest request,
                                          std::shared_ptr<DownloadListener> listener);
    // Stops a download; its partial files stay for a later resume and its listener hears nothing more.
    void Cancel(const std::shared_ptr<DownloadJob>& job);
    void SetMaxRate(const std::shared_ptr<DownloadJob>& job, int64_t bytesPerSecond);

    // Back-off before retry `attempt` (1-based), in seconds.
    static double RetryDelay(int attempt);

    class Impl; // the policy thread and the verifier

private:
    TransferWorker();
    std::unique_ptr<Impl> impl_;
};

} // namespace PackSys
