#include "platform/packages/internal/TransferWorker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/time/Clock.h"
#include "platform/packages/internal/DeltaStore.h"
#include "platform/packages/internal/HttpTransfer.h"
#include "platform/packages/internal/TokenBucket.h"

namespace PackSys {

namespace {
double Now() {
    return Engine::Clock::Current().Now();
}
} // namespace

class TransferJob : public std::enable_shared_from_this<TransferJob> {
public:
    virtual ~TransferJob() = default;
    virtual void Pump(TransferWorker::Impl& worker, double now) = 0;
    virtual void OnTransferDone(TransferWorker::Impl& worker, HttpTransfer* transfer, TransferOutcome outcome,
                                double now) = 0;
    bool finished = false;
};

class TransferWorker::Impl {
public:
    Impl() : multi_(curl_multi_init()) {
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
        thread_ = std::thread([this] { Loop(); });
        verifier_ = std::thread([this] { VerifyLoop(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(verifyMutex_);
            verifyStopping_ = true;
        }
        verifyWake_.notify_one();
        verifier_.join();
        Post([](Impl& self) { self.stopping_ = true; });
        thread_.join();
        for (auto& [handle, active] : active_)
            curl_multi_remove_handle(multi_, handle);
        active_.clear();
        curl_multi_cleanup(multi_);
    }

    void Post(std::function<void(Impl&)> command) {
        {
            std::lock_guard lock(mutex_);
            commands_.push_back(std::move(command));
        }
        wake_.notify_one();
        curl_multi_wakeup(multi_);
    }

    void AddJob(std::shared_ptr<TransferJob> job) { jobs_.push_back(std::move(job)); }

    // Sends the transfer; an outcome when it failed before reaching the network.
    std::optional<TransferOutcome> Start(std::unique_ptr<HttpTransfer> transfer, TransferJob* owner) {
        if (auto failed = transfer->Prepare()) return failed;
        CURL* handle = transfer->Handle();
        curl_multi_add_handle(multi_, handle);
        active_.emplace(handle, Active{std::move(transfer), owner});
        return std::nullopt;
    }

    void StopTransfersOf(TransferJob* owner) {
        for (auto it = active_.begin(); it != active_.end();) {
            if (it->second.owner == owner) {
                curl_multi_remove_handle(multi_, it->first);
                it = active_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Hashing runs on its own thread so the transfers keep streaming; `done` comes back on this one.
    void Verify(std::function<TransferOutcome()> work, std::function<void(Impl&, TransferOutcome)> done) {
        {
            std::lock_guard lock(verifyMutex_);
            verifyQueue_.push_back({std::move(work), std::move(done)});
        }
        verifyWake_.notify_one();
    }

    // Two downloads must not write one partial file at the same time.
    bool Claim(const std::string& key) { return claimed_.insert(key).second; }
    void Release(const std::string& key) { claimed_.erase(key); }

private:
    struct Active {
        std::unique_ptr<HttpTransfer> transfer;
        TransferJob* owner;
    };

    void Loop() {
        while (true) {
            {
                std::unique_lock lock(mutex_);
                if (jobs_.empty() && active_.empty()) wake_.wait(lock, [this] { return !commands_.empty(); });
                auto commands = std::move(commands_);
                commands_.clear();
                lock.unlock();
                for (auto& command : commands)
                    command(*this);
            }
            if (stopping_) return;

            for (size_t i = 0; i < jobs_.size(); ++i)
                jobs_[i]->Pump(*this, Now());
            int running = 0;
            curl_multi_perform(multi_, &running);
            bool progressed = false;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Finish(message->easy_handle, message->data.result);
                progressed = true;
            }
            double now = Now();
            std::vector<CURL*> stalled;
            for (auto& [handle, active] : active_)
                if (active.transfer->Stalled(now)) stalled.push_back(handle);
            for (CURL* handle : stalled) {
                // An earlier time-out may have ended the whole download and its other transfers with it.
                auto it = active_.find(handle);
                if (it == active_.end()) continue;
                it->second.transfer->Abort({false, DownloadErrorKind::Network, "timed out waiting for data"});
                Finish(handle, CURLE_OPERATION_TIMEDOUT);
                progressed = true;
            }
            // Transfers held back by a rate cap go on as their bucket refills; the poll's bound below is
            // the cap's time step.
            for (auto& [handle, active] : active_)
                active.transfer->ResumeIfAllowed(now);
            std::erase_if(jobs_, [](const auto& job) { return job->finished; });
            if (!progressed) curl_multi_poll(multi_, nullptr, 0, 20, nullptr);
        }
    }

    void VerifyLoop() {
        std::unique_lock lock(verifyMutex_);
        while (true) {
            verifyWake_.wait(lock, [this] { return verifyStopping_ || !verifyQueue_.empty(); });
            if (verifyStopping_) return;
            auto item = std::move(verifyQueue_.front());
            verifyQueue_.pop_front();
            lock.unlock();
            TransferOutcome outcome = item.work();
            Post([done = std::move(item.done), outcome = std::move(outcome)](Impl& self) {
                done(self, outcome);
            });
            lock.lock();
        }
    }

    void Finish(CURL* handle, CURLcode code) {
        auto it = active_.find(handle);
        if (it == active_.end()) return;
        curl_multi_remove_handle(multi_, handle);
        Active active = std::move(it->second);
        active_.erase(it);
        TransferOutcome outcome = active.transfer->Finish(code);
        active.owner->OnTransferDone(*this, active.transfer.get(), std::move(outcome), Now());
    }

    CURLM* multi_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void(Impl&)>> commands_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<TransferJob>> jobs_;
    std::unordered_map<CURL*, Active> active_;
    std::unordered_set<std::string> claimed_;

    struct Verification {
        std::function<TransferOutcome()> work;
        std::function<void(Impl&, TransferOutcome)> done;
    };
    std::thread verifier_;
    std::mutex verifyMutex_;
    std::condition_variable verifyWake_;
    std::deque<Verification> verifyQueue_;
    bool verifyStopping_ = false;
};

namespace {

class FetchJob final : public TransferJob {
public:
    FetchJob(FetchRequest request, std::function<void(FetchResult)> done)
        : request_(std::move(request)), done_(std::move(done)) {
        std::vector<std::string> unique;
        for (auto& url : request_.urls)
            if (std::find(unique.begin(), unique.end(), url) == unique.end()) unique.push_back(url);
        request_.urls = std::move(unique);
    }

    void Pump(TransferWorker::Impl& worker, double) override {
        if (finished || running_) return;
        if (next_ >= request_.urls.size()) {
            Conclude({false, DownloadErrorKind::Network, "no address to fetch from", {}});
            return;
        }
        auto transfer =
            std::make_unique<MemoryTransfer>(request_.urls[next_++], request_.timeout, request_.maxBytes);
        if (auto failed = worker.Start(std::move(transfer), this)) {
            last_ = {false, failed->kind, failed->error, {}};
            if (next_ >= request_.urls.size()) Conclude(std::move(last_));
            return;
        }
        running_ = true;
    }

    void OnTransferDone(TransferWorker::Impl&, HttpTransfer* transfer, TransferOutcome outcome,
                        double) override {
        running_ = false;
        if (outcome.ok) {
            Conclude({true, outcome.kind, {}, std::move(static_cast<MemoryTransfer*>(transfer)->Body())});
            return;
        }
        last_ = {false, outcome.kind, std::move(outcome.error), {}};
        if (next_ >= request_.urls.size()) Conclude(std::move(last_));
    }

private:
    void Conclude(FetchResult result) {
        finished = true;
        done_(std::move(result));
    }

    FetchRequest request_;
    std::function<void(FetchResult)> done_;
    size_t next_ = 0;
    bool running_ = false;
    FetchResult last_;
};

} // namespace

class DownloadJob final : public TransferJob {
public:
    DownloadJob(DownloadRequest request, std::shared_ptr<DownloadListener> listener)
        : request_(std::move(request)), listener_(std::move(listener)), tasks_(request_.files.size()) {
        for (size_t i = 0; i < tasks_.size(); ++i) {
            pending_.push_back(i);
            totalBytes_ += static_cast<int64_t>(request_.files[i].FetchSize());
        }
        reportStep_ = std::max<int64_t>(64 * 1024, totalBytes_ / 200);
        bucket_.SetRate(request_.maxBytesPerSecond, Now());
    }

    void Cancel(TransferWorker::Impl& worker) {
        if (finished) return;
        finished = true;
        for (auto& [transfer, index] : running_)
            worker.Release(ClaimKey(index));
        worker.StopTransfersOf(this);
        running_.clear();
    }

    void SetMaxRate(int64_t bytesPerSecond) { bucket_.SetRate(bytesPerSecond, Now()); }

    void Pump(TransferWorker::Impl& worker, double now) override {
        while (!finished && running_.size() < static_cast<size_t>(std::max(1, request_.maxConcurrency))) {
            auto ready = std::find_if(pending_.begin(), pending_.end(),
                                      [&](size_t index) { return tasks_[index].notBefore <= now; });
            if (ready == pending_.end()) break;
            size_t index = *ready;
            pending_.erase(ready);
            StartFile(worker, index, now);
        }
        CheckFinished();
    }

    void OnTransferDone(TransferWorker::Impl& worker, HttpTransfer* transfer, TransferOutcome outcome,
                        double now) override {
        auto it = running_.find(transfer);
        if (it == running_.end()) return;
        size_t index = it->second;
        running_.erase(it);
        if (!outcome.ok) {
            if (request_.files[index].delta) {
                worker.Release(ClaimKey(index));
                return FallBack(index, outcome.error);
            }
            Conclude(worker, index, outcome, now);
            return;
        }
        VerifyAndStore(worker, index, transfer->Url());
    }

private:
    // The download's slot is free for the next file while this one is hashed (and patched).
    void VerifyAndStore(TransferWorker::Impl& worker, size_t index, const std::string& url) {
        ++verifying_;
        const DownloadFile& file = request_.files[index];
        const auto& folder = request_.cache->BundleFolder();
        auto self = std::static_pointer_cast<DownloadJob>(shared_from_this());
        std::function<TransferOutcome()> work;
        if (file.delta) {
            work = [folder, paths = CacheFilePaths::For(folder, file.delta->fileHash), delta = *file.delta,
                    bundle = file.bundle, url] { return StorePatched(folder, paths, delta, bundle, url); };
        } else {
            work = [paths = CacheFilePaths::For(folder, file.bundle.fileHash), bundle = file.bundle, url] {
                return StoreVerified(paths, bundle, url);
            };
        }
        worker.Verify(std::move(work), [self, index](TransferWorker::Impl& w, TransferOutcome verified) {
            --self->verifying_;
            if (self->finished) return w.Release(self->ClaimKey(index));
            if (!verified.ok && self->request_.files[index].delta) {
                w.Release(self->ClaimKey(index));
                return self->FallBack(index, verified.error);
            }
            self->Conclude(w, index, verified, Now());
        });
    }

    // The delta road failed: the whole bundle is fetched instead, with the usual retries. Said once, as a
    // warning, not as a file error: nothing has failed yet. The caller holds no claim for it any more.
    void FallBack(size_t index, const std::string& reason) {
        DownloadFile& file = request_.files[index];
        // The delta's bytes count as spent; the whole bundle comes on top.
        totalBytes_ += static_cast<int64_t>(file.bundle.fileSize);
        completedBytes_ += static_cast<int64_t>(file.delta->fileSize);
        file.delta.reset();
        inFlightBytes_ -= static_cast<int64_t>(tasks_[index].received);
        tasks_[index].received = 0;
        listener_->OnDeltaFallback(file, reason);
        pending_.push_back(index);
        Report();
    }

    void Conclude(TransferWorker::Impl& worker, size_t index, const TransferOutcome& outcome, double now) {
        worker.Release(ClaimKey(index));
        inFlightBytes_ -= static_cast<int64_t>(tasks_[index].received);
        tasks_[index].received = 0;
        if (outcome.ok) {
            const auto& bundle = request_.files[index].bundle;
            request_.cache->Add(bundle.fileHash, bundle.fileSize);
            Completed(index);
        } else {
            Failed(worker, index, outcome, now);
        }
        CheckFinished();
    }

    struct Task {
        int attempts = 0;
        double notBefore = 0;
        uint64_t received = 0;
    };

    // The partial file a file's transfer writes: its delta's while it goes by delta.
    std::string ClaimKey(size_t index) const {
        const DownloadFile& file = request_.files[index];
        return CacheFilePaths::For(request_.cache->BundleFolder(),
                                   file.delta ? file.delta->fileHash : file.bundle.fileHash)
            .partial;
    }

    void StartFile(TransferWorker::Impl& worker, size_t index, double now) {
        DownloadFile& file = request_.files[index];
        const BundleInfo& bundle = file.bundle;
        if (request_.cache->IsPresent(bundle.fileHash, bundle.fileSize)) {
            Completed(index);
            return;
        }
        auto paths = CacheFilePaths::For(request_.cache->BundleFolder(), bundle.fileHash);
        std::error_code ec;
        if (std::filesystem::exists(paths.final, ec)) {
            // Stored by a run that was stopped before it could record it: verified on this first use.
            auto hash = Sha256::OfFile(paths.final);
            if (hash && *hash == bundle.fileHash &&
                std::filesystem::file_size(paths.final, ec) == bundle.fileSize) {
                request_.cache->Add(bundle.fileHash, bundle.fileSize);
                Completed(index);
                return;
            }
            std::filesystem::remove(paths.final, ec);
        }
        if (file.delta && !request_.cache->IsPresent(file.delta->baseHash, file.delta->baseSize)) {
            // The base left the cache after the downloader was made (found damaged, say).
            FallBack(index, "the cache no longer holds the bundle the delta applies to");
            return;
        }
        if (!worker.Claim(ClaimKey(index))) {
            tasks_[index].notBefore = now + 0.05;
            pending_.push_back(index);
            return;
        }
        std::string url;
        uint64_t size = bundle.fileSize;
        if (file.delta) {
            url = file.deltaMainURL;
            paths = CacheFilePaths::For(request_.cache->BundleFolder(), file.delta->fileHash);
            size = file.delta->fileSize;
        } else {
            url = tasks_[index].attempts % 2 == 1 && !file.fallbackURL.empty() ? file.fallbackURL : file.mainURL;
        }
        if (PartialIsComplete(paths, size)) {
            // An earlier attempt or run received it all; a mismatch deletes it and the retry fetches anew.
            VerifyAndStore(worker, index, url);
            return;
        }
        BundleInfo fetched = bundle;
        if (file.delta) {
            fetched.fileSize = file.delta->fileSize;
            fetched.fileHash = file.delta->fileHash;
        }
        auto transfer =
            std::make_unique<FileTransfer>(url, request_.timeout, fetched, paths,
                                           [this, index](uint64_t received) { OnBytes(index, received); });
        transfer->PaceWith(&bucket_);
        HttpTransfer* key = transfer.get();
        running_.emplace(key, index);
        if (auto failed = worker.Start(std::move(transfer), this)) {
            running_.erase(key);
            worker.Release(paths.partial);
            if (file.delta) return FallBack(index, failed->error);
            Failed(worker, index, *failed, now);
        }
    }

    void OnBytes(size_t index, uint64_t received) {
        inFlightBytes_ += static_cast<int64_t>(received) - static_cast<int64_t>(tasks_[index].received);
        tasks_[index].received = received;
        if (CurrentBytes() - reportedBytes_ >= reportStep_) Report();
    }

    void Completed(size_t index) {
        ++completedFiles_;
        completedBytes_ += static_cast<int64_t>(request_.files[index].FetchSize());
        Report();
    }

    void Failed(TransferWorker::Impl& worker, size_t index, const TransferOutcome& outcome, double now) {
        listener_->OnFileError(request_.files[index], outcome.kind, outcome.error);
        Task& task = tasks_[index];
        ++task.attempts;
        if (task.attempts <= request_.retryCount) {
            task.notBefore = now + TransferWorker::RetryDelay(task.attempts);
            pending_.push_back(index);
            return;
        }
        Cancel(worker);
        listener_->OnFinished(false, request_.files[index].bundle.fileName + ": " + outcome.error);
    }

    void CheckFinished() {
        if (finished || !pending_.empty() || !running_.empty() || verifying_ > 0) return;
        finished = true;
        listener_->OnFinished(true, {});
    }

    int64_t CurrentBytes() const { return completedBytes_ + inFlightBytes_; }

    void Report() {
        reportedBytes_ = CurrentBytes();
        listener_->OnProgress(completedFiles_, reportedBytes_, totalBytes_);
    }

    DownloadRequest request_;
    std::shared_ptr<DownloadListener> listener_;
    std::vector<Task> tasks_;
    std::deque<size_t> pending_;
    std::unordered_map<HttpTransfer*, size_t> running_;
    int verifying_ = 0;
    int32_t completedFiles_ = 0;
    int64_t totalBytes_ = 0;
    int64_t completedBytes_ = 0;
    int64_t inFlightBytes_ = 0;
    int64_t reportedBytes_ = 0;
    int64_t reportStep_;
    // One cap over all of this download's transfers.
    TokenBucket bucket_;
};

TransferWorker& TransferWorker::Shared() {
    static TransferWorker worker;
    return worker;
}

TransferWorker::TransferWorker() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_ = std::make_unique<Impl>();
}

TransferWorker::~TransferWorker() = default;

double TransferWorker::RetryDelay(int attempt) {
    return std::min(0.25 * (1 << std::min(attempt - 1, 4)), 2.0);
}

void TransferWorker::Fetch(FetchRequest request, std::function<void(FetchResult)> done) {
    auto job = std::make_shared<FetchJob>(std::move(request), std::move(done));
    impl_->Post([job](Impl& worker) { worker.AddJob(job); });
}

std::shared_ptr<DownloadJob> TransferWorker::Download(DownloadRequest request,
                                                      std::shared_ptr<DownloadListener> listener) {
    auto job = std::make_shared<DownloadJob>(std::move(request), std::move(listener));
    impl_->Post([job](Impl& worker) { worker.AddJob(job); });
    return job;
}

void TransferWorker::Cancel(const std::shared_ptr<DownloadJob>& job) {
    impl_->Post([job](Impl& worker) { job->Cancel(worker); });
}

void TransferWorker::SetMaxRate(const std::shared_ptr<DownloadJob>& job, int64_t bytesPerSecond) {
    impl_->Post([job, bytesPerSecond](Impl&) { job->SetMaxRate(bytesPerSecond); });
}

} // namespace PackSys
