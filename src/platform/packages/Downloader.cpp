#include "platform/packages/Downloader.h"

#include <sys/statvfs.h>

#include <algorithm>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/internal/TransferWorker.h"

namespace PackSys {

// Carries the worker's news to the main thread; after the downloader is gone it is dropped.
class Downloader::Listener final : public DownloadListener {
public:
    // The reference is weak so that a listener still held by the worker cannot keep the downloader
    // alive and hold back the destructor, which cancels the job.
    explicit Listener(std::weak_ptr<Downloader> owner) : owner_(std::move(owner)) {}

    void OnProgress(int32_t completedFiles, int64_t receivedBytes, int64_t totalBytes) override {
        Deliver([completedFiles, receivedBytes, totalBytes](Downloader& d) {
            d.currentCount_ = completedFiles;
            d.currentBytes_ = receivedBytes;
            d.totalBytes_ = totalBytes;
            if (d.onProgress_) {
                DownloadProgressData data{d.packageName_,  d.progress(),  d.TotalDownloadCount(),
                                          d.currentCount_, d.totalBytes_, d.currentBytes_};
                d.onProgress_(data);
            }
        });
    }

    void OnFileError(const DownloadFile& file, DownloadErrorKind kind, const std::string& error) override {
        // Copies the file name, since `file` need not outlive this call.
        Deliver([name = file.bundle.fileName, kind, error](Downloader& d) {
            if (d.onError_) d.onError_(DownloadErrorData{d.packageName_, name, error, kind});
        });
    }

    void OnDeltaFallback(const DownloadFile& file, const std::string& reason) override {
        Deliver([name = file.bundle.fileName, reason](Downloader& d) {
            Engine::Debug::LogWarning("PackSys " + d.packageName_ + ": the delta for " + name +
                                      " cannot be used (" + reason + "); downloading the whole bundle");
        });
    }

    void OnFinished(bool succeeded, const std::string& error) override {
        Deliver([succeeded, error](Downloader& d) { d.Finish(succeeded, error); });
    }

private:
    template <class F> void Deliver(F work) {
        Engine::MainThread::Post([owner = owner_, work = std::move(work)] {
            // The lock keeps the downloader alive while a callback runs, even if that callback
            // drops the last other reference. Reports queued before a cancel or finish are dropped
            // here.
            auto downloader = owner.lock();
            if (!downloader || downloader->isDone()) return;
            try {
                work(*downloader);
            } catch (const std::exception& e) {
                Engine::Debug::LogException(e);
            }
        });
    }

    std::weak_ptr<Downloader> owner_;
};

Downloader::Downloader(std::string packageName, DownloadRequest request)
    : packageName_(std::move(packageName)), request_(std::make_unique<DownloadRequest>(std::move(request))) {
    for (const auto& file : request_->files)
        totalBytes_ += static_cast<int64_t>(file.FetchSize());
}

void Downloader::SetMaxDownloadRate(int64_t bytesPerSecond) {
    KX_ASSERT_MAIN_THREAD();
    maxRate_ = std::max<int64_t>(0, bytesPerSecond);
    request_->maxBytesPerSecond = maxRate_;
    if (job_) TransferWorker::Shared().SetMaxRate(job_, maxRate_);
}

Downloader::~Downloader() {
    if (job_) TransferWorker::Shared().Cancel(job_);
}

int32_t Downloader::TotalDownloadCount() const {
    return static_cast<int32_t>(request_->files.size());
}

float Downloader::progress() const {
    // Done means 1 even after a failure. Otherwise 250 of 1000 bytes gives 0.25.
    if (isDone()) return 1.0f;
    if (totalBytes_ == 0) return 0.0f;
    return static_cast<float>(currentBytes_) / static_cast<float>(totalBytes_);
}

void Downloader::BeginDownload() {
    KX_ASSERT_MAIN_THREAD();
    if (Status() != OperationStatus::None)
        throw Base::InvalidOperationException("the download has already begun");
    Start();
    std::weak_ptr<Downloader> self = std::static_pointer_cast<Downloader>(shared_from_this());
    auto finishLater = [self](bool succeeded, std::string error) {
        Engine::MainThread::Post([self, succeeded, error = std::move(error)] {
            if (auto d = self.lock()) d->Finish(succeeded, error);
        });
    };
    if (request_->files.empty()) {
        finishLater(true, {});
        return;
    }
    struct statvfs space {};
    const auto& folder = request_->cache->BundleFolder();
    // A delta needs room for itself and for the bundle it makes.
    uint64_t needed = 0;
    for (const auto& file : request_->files)
        needed += file.bundle.fileSize + (file.delta ? file.delta->fileSize : 0);
    if (::statvfs(folder.c_str(), &space) == 0) {
        auto available = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
        if (available < needed) {
            finishLater(false, "not enough free space in " + folder.string() + ": " +
                                   std::to_string(needed) + " bytes needed, " +
                                   std::to_string(available) + " available");
            return;
        }
    }
    job_ = TransferWorker::Shared().Download(*request_, std::make_shared<Listener>(self));
}

void Downloader::CancelDownload() {
    KX_ASSERT_MAIN_THREAD();
    if (isDone()) return;
    if (job_) TransferWorker::Shared().Cancel(job_);
    job_.reset();
    Finish(false, "the download was canceled");
}

void Downloader::Finish(bool succeeded, const std::string& error) {
    // A posted result can arrive after a cancel and must not replace it.
    if (isDone()) return;
    job_.reset();
    if (succeeded) {
        currentCount_ = TotalDownloadCount();
        currentBytes_ = totalBytes_;
        Succeed();
    } else {
        Fail(error);
    }
}

} // namespace PackSys
