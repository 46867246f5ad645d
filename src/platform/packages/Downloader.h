#pragma once
// Downloads a package's missing bundles into its cache. Counts and callbacks live on the main thread;
// the transfers run on the download worker. Created by AssetPackage::CreateDownloader.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/packages/DownloadRecords.h"
#include "platform/packages/PackageOperation.h"

namespace PackSys {

struct DownloadRequest;
class DownloadJob;

class KX_API Downloader final : public PackageOperation {
public:
    using ProgressCallback = Base::Delegate<void(const DownloadProgressData&)>;
    using ErrorCallback = Base::Delegate<void(const DownloadErrorData&)>;

    ~Downloader() override;

    int32_t TotalDownloadCount() const;
    // What will really be fetched: a bundle that comes as a delta counts with the delta's size. Grows
    // during the download when a delta falls back to its whole bundle.
    int64_t TotalDownloadBytes() const { return totalBytes_; }
    int32_t CurrentDownloadCount() const { return currentCount_; }
    int64_t CurrentDownloadBytes() const { return currentBytes_; }
    float progress() const override;

    void SetDownloadProgressCallback(ProgressCallback callback) { onProgress_ = std::move(callback); }
    void SetDownloadErrorCallback(ErrorCallback callback) { onError_ = std::move(callback); }
    // Caps the download at `bytesPerSecond` over all its parallel transfers (0: no cap), before or
    // during the download.
    void SetMaxDownloadRate(int64_t bytesPerSecond);
    int64_t MaxDownloadRate() const { return maxRate_; }

    // Checks the free space against the bytes to download, then starts. Completes on a later main-thread
    // turn, at once when there is nothing to download.
    void BeginDownload();
    // Ends the download as failed; partial files stay for a resume.
    void CancelDownload();

private:
    friend class AssetPackage;
    class Listener;

    Downloader(std::string packageName, DownloadRequest request);
    void Finish(bool succeeded, const std::string& error);

    std::string packageName_;
    std::unique_ptr<DownloadRequest> request_;
    int64_t totalBytes_ = 0;
    int32_t currentCount_ = 0;
    int64_t currentBytes_ = 0;
    int64_t maxRate_ = 0;
    ProgressCallback onProgress_;
    ErrorCallback onError_;
    std::shared_ptr<DownloadJob> job_;
};

using DownloaderPtr = std::shared_ptr<Downloader>;

} // namespace PackSys
