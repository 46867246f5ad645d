#include "platform/packages/internal/TransferWorker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/engine/io/WebTransport.h"
#include "platform/engine/time/Clock.h"
#include "platform/packages/internal/DeltaStore.h"
#include "platform/packages/internal/HttpTransfer.h"
#include "platform/packages/internal/TokenBucket.h"

namespace PackSys {

namespace {

double Now() {
    return Engine::Clock::Current().Now();
}

// A back-off pending or a partial file claimed by another download is due on the engine clock, which a
// test steps without waking anyone: with work in hand the worker looks at the clock this often (ms).
constexpr int kDuePollMs = 10;

// One cap over all of a download's transfers: asked on the transport thread, set on the worker's.
class RatePacer final : public Engine::WebPacer {
public:
    void SetRate(int64_t bytesPerSecond, double now) {
        std::lock_guard lock(mutex_);
        bucket_.SetRate(bytesPerSecond, now);
    }
    bool MayReceive(double now) override {
        std::lock_guard lock(mutex_);
        return bucket_.HasTokens(now);
    }
    void Received(size_t bytes, double now) override {
        std::lock_guard lock(mutex_);
        bucket_.Take(bytes, now);
    }

private:
    std::mutex mutex_;
    TokenBucket bucket_;
};

} // namespace

class TransferJob : public std::enable_shared_from_this<TransferJob> {
public:
    virtual ~TransferJob() = default;
    // Runs on every pass of the loop, so it must return quickly when there is nothing to start.
    virtual void Pump(TransferWorker::Impl& worker, double now) = 0;
    virtual void OnTransferDone(TransferWorker::Impl& worker, HttpTransfer* transfer, TransferOutcome outcome,
                                double now) = 0;
    // Once set, the loop drops the job at the end of the pass. A job sets it only when none of its
    // transfers is active any more or when it stops them itself.
    bool finished = false;
};

class TransferWorker::Impl {
public:
    using Command = std::function<void(Impl&)>;

    // Where the transport thread and the verifier leave work for the worker thread. It outlives the
    // worker for as long as a transfer may still report; what arrives after the worker is gone is dropped.
    class Inbox {
    public:
        void Push(Command command) {
            {
                std::lock_guard lock(mutex_);
                if (closed_) return;
                commands_.push_back(std::move(command));
            }
            wake_.notify_one();
        }
        // Waits for commands, at most `pollMs` when that is not negative.
        std::vector<Command> Take(int pollMs) {
            std::unique_lock lock(mutex_);
            auto any = [this] { return !commands_.empty(); };
            if (pollMs < 0)
                wake_.wait(lock, any);
            else
                wake_.wait_for(lock, std::chrono::milliseconds(pollMs), any);
            return std::exchange(commands_, {});
        }
        void Close() {
            std::lock_guard lock(mutex_);
            closed_ = true;
            commands_.clear();
        }

    private:
        std::mutex mutex_;
        std::condition_variable wake_;
        std::vector<Command> commands_;
        bool closed_ = false;
    };

    Impl() : inbox_(std::make_shared<Inbox>()) {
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
        inbox_->Close();
        for (const auto& [id, active] : active_)
            Engine::WebTransport::Abort(id);
    }

    void Post(Command command) { inbox_->Push(std::move(command)); }
    std::weak_ptr<Inbox> InboxRef() const { return inbox_; }

    void AddJob(std::shared_ptr<TransferJob> job) { jobs_.push_back(std::move(job)); }

    // Sends the transfer; an outcome when it failed before reaching the network. `claim` (see Claim) is
    // released when the transfer has ended, also after its owner stopped it.
    std::optional<TransferOutcome> Start(std::shared_ptr<HttpTransfer> transfer, TransferJob* owner,
                                         std::shared_ptr<Engine::WebPacer> pacer = nullptr,
                                         std::string claim = {}) {
        if (auto failed = transfer->Prepare()) return failed;
        // The completion names the transfer by its id, read back on this thread once Start has returned,
        // so the late report of a stopped transfer matches nothing.
        auto id = std::make_shared<uint64_t>(0);
        *id = Engine::WebTransport::Start(
            transfer->Request(std::move(pacer)), [inbox = InboxRef(), id](Engine::WebTransferOutcome answer) {
                if (auto box = inbox.lock())
                    box->Push([id, answer = std::move(answer)](Impl& self) { self.Finished(*id, answer); });
            });
        if (*id == 0) return TransferOutcome{false, DownloadErrorKind::Network, "the web transport has stopped"};
        active_.emplace(*id, Active{std::move(transfer), owner, std::move(claim)});
        return std::nullopt;
    }

    // The transfers end on the transport thread a little later: until they have, their partial files
    // stay claimed, so no other download writes to them meanwhile.
    void StopTransfersOf(TransferJob* owner) {
        for (auto& [id, active] : active_) {
            if (active.owner != owner) continue;
            active.owner = nullptr;
            Engine::WebTransport::Abort(id);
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
        std::shared_ptr<HttpTransfer> transfer;
        TransferJob* owner; // null once stopped
        std::string claim;
    };

    void Loop() {
        while (!stopping_) {
            for (auto& command : inbox_->Take(jobs_.empty() ? -1 : kDuePollMs))
                command(*this);
            if (stopping_) return;
            for (size_t i = 0; i < jobs_.size(); ++i)
                jobs_[i]->Pump(*this, Now());
            std::erase_if(jobs_, [](const auto& job) { return job->finished; });
        }
    }

    void VerifyLoop() {
        std::unique_lock lock(verifyMutex_);
        while (true) {
            verifyWake_.wait(lock, [this] { return verifyStopping_ || !verifyQueue_.empty(); });
            // Items still queued at shutdown are dropped. Their partial files stay complete on
            // disk, so a later download can verify them without fetching.
            if (verifyStopping_) return;
            auto item = std::move(verifyQueue_.front());
            verifyQueue_.pop_front();
            // The lock is released while hashing, so the worker can queue more files without
            // waiting.
            lock.unlock();
            TransferOutcome outcome = item.work();
            Post([done = std::move(item.done), outcome = std::move(outcome)](Impl& self) {
                done(self, outcome);
            });
            lock.lock();
        }
    }

    void Finished(uint64_t id, const Engine::WebTransferOutcome& answer) {
        auto it = active_.find(id);
        if (it == active_.end()) return;
        Active active = std::move(it->second);
        active_.erase(it);
        TransferOutcome outcome = active.transfer->Finish(answer);
        if (active.owner)
            active.owner->OnTransferDone(*this, active.transfer.get(), std::move(outcome), Now());
        else if (!active.claim.empty())
            Release(active.claim);
    }

    std::shared_ptr<Inbox> inbox_;
    std::thread thread_;
    bool stopping_ = false;
    std::vector<std::shared_ptr<TransferJob>> jobs_;
    std::unordered_map<uint64_t, Active> active_;
    std::unordered_set<std::string> claimed_;

    struct Verification {
        // `work` runs on the hashing thread and must not touch job state; `done` runs on the
        // worker and may.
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
        : request_(std::move(request)), done_(std::move(done)) {}

    void Pump(TransferWorker::Impl& worker, double) override {
        if (finished || running_) return;
        if (next_ >= request_.roots.Count()) {
            Conclude(request_.roots.Empty() ? FetchResult{false, DownloadErrorKind::Network,
                                                          "no address to fetch from", {}}
                                            : std::move(last_));
            return;
        }
        auto transfer = std::make_shared<MemoryTransfer>(request_.roots.Address(request_.fileName, next_++),
                                                         request_.timeout, request_.maxBytes);
        if (auto failed = worker.Start(std::move(transfer), this)) {
            last_ = {false, failed->kind, failed->error, {}};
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
        last_ = {false, outcome.kind, std::move(outcome.error), {}, outcome.httpStatus};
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
        pacer_->SetRate(request_.maxBytesPerSecond, Now());
    }

    // The running transfers give their claims back as they end; the verifying files as they are done.
    void Cancel(TransferWorker::Impl& worker) {
        if (finished) return;
        finished = true;
        worker.StopTransfersOf(this);
        running_.clear();
    }

    void SetMaxRate(int64_t bytesPerSecond) { pacer_->SetRate(bytesPerSecond, Now()); }

    void Pump(TransferWorker::Impl& worker, double now) override {
        // A limit below 1 counts as 1, or nothing would ever start. Files put back by StartFile
        // get a later notBefore than this fixed `now`, so the loop can't pick them again and ends.
        while (!finished && running_.size() < static_cast<size_t>(std::max(1, request_.maxConcurrency))) {
            auto ready = std::find_if(pending_.begin(), pending_.end(),
                                      [&](size_t index) { return tasks_[index].notBefore <= now; });
            if (ready == pending_.end()) break;
            size_t index = *ready;
            pending_.erase(ready);
            StartFile(worker, index, now);
        }
        // Needed for requests that start no transfer: an empty list, or files that are all cached,
        // finish successfully here.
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

    // Bytes arrived on the transport thread since the last report; at least a step of them asks for one.
    void ReportStreamed() {
        if (finished) return;
        if (CurrentBytes() - reportedBytes_ >= reportStep_) Report();
    }

private:
    struct Task {
        int attempts = 0;
        double notBefore = 0;
        // While the file streams and is verified: what it has received so far counts as progress.
        std::shared_ptr<FileTransfer> transfer;
    };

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
        tasks_[index].transfer.reset();
        listener_->OnDeltaFallback(file, reason);
        pending_.push_back(index);
        Report();
    }

    void Conclude(TransferWorker::Impl& worker, size_t index, const TransferOutcome& outcome, double now) {
        worker.Release(ClaimKey(index));
        tasks_[index].transfer.reset();
        if (outcome.ok) {
            const auto& bundle = request_.files[index].bundle;
            request_.cache->Add(bundle.fileHash, bundle.fileSize);
            Completed(index);
        } else {
            Failed(worker, index, outcome, now);
        }
        CheckFinished();
    }

    // The partial file a file's transfer writes: its delta's while it goes by delta.
    std::string ClaimKey(size_t index) const {
        const DownloadFile& file = request_.files[index];
        return PathsOf(file).partial;
    }

    CacheFilePaths PathsOf(const DownloadFile& file) const {
        return CacheFilePaths::For(request_.cache->BundleFolder(),
                                   file.delta ? file.delta->fileHash : file.bundle.fileHash);
    }

    // The cache has the bundle already, or its stored file proves right on this first use (stored by a run
    // that was stopped before it could record it); a wrong stored file is deleted.
    bool AlreadyStored(const BundleInfo& bundle) const {
        if (request_.cache->IsPresent(bundle.fileHash, bundle.fileSize)) return true;
        const auto final = CacheFilePaths::For(request_.cache->BundleFolder(), bundle.fileHash).final;
        std::error_code ec;
        if (!std::filesystem::exists(final, ec)) return false;
        auto hash = Sha256::OfFile(final);
        if (hash && *hash == bundle.fileHash && std::filesystem::file_size(final, ec) == bundle.fileSize) {
            request_.cache->Add(bundle.fileHash, bundle.fileSize);
            return true;
        }
        std::filesystem::remove(final, ec);
        return false;
    }

    void StartFile(TransferWorker::Impl& worker, size_t index, double now) {
        DownloadFile& file = request_.files[index];
        if (AlreadyStored(file.bundle)) return Completed(index);
        if (file.delta && !request_.cache->IsPresent(file.delta->baseHash, file.delta->baseSize)) {
            // The base left the cache after the downloader was made (found damaged, say).
            return FallBack(index, "the cache no longer holds the bundle the delta applies to");
        }
        if (!worker.Claim(ClaimKey(index))) {
            tasks_[index].notBefore = now + 0.05;
            pending_.push_back(index);
            return;
        }
        BundleInfo fetched = file.bundle;
        if (file.delta) {
            fetched.fileName = file.delta->fileName;
            fetched.fileSize = file.delta->fileSize;
            fetched.fileHash = file.delta->fileHash;
        }
        const std::string url = request_.roots.Address(fetched.fileName, tasks_[index].attempts);
        const CacheFilePaths paths = PathsOf(file);
        if (PartialIsComplete(paths, fetched.fileSize)) {
            // An earlier attempt or run received it all; a mismatch deletes it and the retry fetches anew.
            VerifyAndStore(worker, index, url);
            return;
        }
        Send(worker, index, std::make_shared<FileTransfer>(url, request_.timeout, fetched, paths, ProgressHook(worker)),
             now);
    }

    void Send(TransferWorker::Impl& worker, size_t index, std::shared_ptr<FileTransfer> transfer, double now) {
        tasks_[index].transfer = transfer;
        running_.emplace(transfer.get(), index);
        if (auto failed = worker.Start(transfer, this, pacer_, ClaimKey(index))) {
            running_.erase(transfer.get());
            tasks_[index].transfer.reset();
            worker.Release(ClaimKey(index));
            if (request_.files[index].delta) return FallBack(index, failed->error);
            Failed(worker, index, *failed, now);
        }
    }

    // Counts streamed bytes on the transport thread and asks the worker for a report every step.
    std::function<void(uint64_t)> ProgressHook(TransferWorker::Impl& worker) {
        auto self = std::static_pointer_cast<DownloadJob>(shared_from_this());
        return [inbox = worker.InboxRef(), job = std::weak_ptr<DownloadJob>(self), unreported = unreported_,
                step = reportStep_](uint64_t added) {
            const auto now = unreported->fetch_add(static_cast<int64_t>(added)) + static_cast<int64_t>(added);
            if (now < step) return;
            unreported->store(0);
            if (auto box = inbox.lock())
                box->Push([job](TransferWorker::Impl&) {
                    if (auto live = job.lock()) live->ReportStreamed();
                });
        };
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
        // With retryCount 3 a file gets four attempts, waiting 0.25, 0.5 and 1 second between
        // them. One file that uses them all up ends the whole download.
        if (task.attempts <= request_.retryCount) {
            task.notBefore = now + TransferWorker::RetryDelay(task.attempts);
            pending_.push_back(index);
            return;
        }
        // Cancelling first marks the job finished, so the OnFinished below is the last thing the
        // listener hears.
        Cancel(worker);
        listener_->OnFinished(false, request_.files[index].bundle.fileName + ": " + outcome.error);
    }

    void CheckFinished() {
        if (finished || !pending_.empty() || !running_.empty() || verifying_ > 0) return;
        finished = true;
        listener_->OnFinished(true, {});
    }

    int64_t CurrentBytes() const {
        int64_t bytes = completedBytes_;
        for (const auto& task : tasks_)
            if (task.transfer) bytes += static_cast<int64_t>(task.transfer->Received());
        return bytes;
    }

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
    int64_t reportedBytes_ = 0;
    int64_t reportStep_;
    std::shared_ptr<std::atomic<int64_t>> unreported_ = std::make_shared<std::atomic<int64_t>>(0);
    std::shared_ptr<RatePacer> pacer_ = std::make_shared<RatePacer>();
};

TransferWorker& TransferWorker::Shared() {
    static TransferWorker worker;
    return worker;
}

TransferWorker::TransferWorker() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to destroy it.
TransferWorker::~TransferWorker() = default;

double TransferWorker::RetryDelay(int attempt) {
    // Doubles from 0.25 up to 2 seconds: 0.25, 0.5, 1, 2, 2. The inner limit keeps the shift small
    // for high attempts; an attempt below 1 would shift by a negative count.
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
    // Takes effect on the worker's next pass, so callbacks may still arrive until then. Commands
    // keep their order, so the job was added before it is cancelled.
    impl_->Post([job](Impl& worker) { job->Cancel(worker); });
}

void TransferWorker::SetMaxRate(const std::shared_ptr<DownloadJob>& job, int64_t bytesPerSecond) {
    impl_->Post([job, bytesPerSecond](Impl&) { job->SetMaxRate(bytesPerSecond); });
}

} // namespace PackSys
