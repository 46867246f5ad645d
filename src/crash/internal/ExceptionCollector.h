#pragma once
// The part of the exception catcher that runs off the main thread: the log hook records failures into
// `infos` on whatever thread logs, and the worker turns them into report texts in `sendStrs`.
//
// `infos` is split into shards, each a small map under its own lock, so threads that log different
// failures rarely meet; for the same reason each shard keeps its own queue of recycled records. A record is
// filled before it enters its shard and counted only under the shard's lock, and a pass takes a shard's
// records out under that lock before it writes any of them. So a pass never sees a half-filled record, an
// occurrence counted during a pass is either in that pass's reports or in the next pass's, and a record the
// hook can still reach is never recycled.
//
// A repeat of a stored failure is counted on a counter of the logging thread's own, so that many threads
// repeating one failure do not meet on its shard's lock; the worker folds those counts into the records it
// takes. Each shard has an epoch, moved on when a pass takes its records; a thread's counter belongs to
// one epoch of its failure's shard, and the pass closes the counters of the epoch it ended as it takes
// them, so a count made after that fails and goes to the shard. A repeat is counted exactly once.
//
// Memory is bounded: at most kMaxInfos records holding kMaxInfoBytes of text, and at most
// ReportQueue::kMaxReports texts waiting for upload. An occurrence of a new failure that finds the records
// full is counted, not stored; a repeat of a stored record is always counted in it. Dropped occurrences and
// reports travel as counts with the next report.
//
// With folders given, the waiting reports are kept on disk and the crash files of an earlier run become
// reports: the worker's first pass picks both up.
//
// Shared by the component, its log hook and its worker, so a log line still in flight on another thread
// or a worker outliving the component never touches a destroyed collector.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <concurrentqueue.h>

#include "crash/ExceptionInfo.h"
#include "platform/engine/log/Debug.h"

namespace CrashInternal {
class ReportQueue;
struct Dropped;
} // namespace CrashInternal

class ExceptionCollector {
public:
    static constexpr std::int64_t kMaxInfos = 1000;
    static constexpr std::int64_t kMaxInfoBytes = 4 << 20;

    // Without folders nothing is kept across runs.
    explicit ExceptionCollector(std::filesystem::path reportFolder = {}, std::filesystem::path crashFolder = {});
    ~ExceptionCollector();
    ExceptionCollector(const ExceptionCollector&) = delete;
    ExceptionCollector& operator=(const ExceptionCollector&) = delete;

    // The engine's threaded log hook: keeps Error and Exception lines while `CatchOpen` holds.
    void HandleLogThreaded(const std::string& logString, const std::string& stackTrace, Engine::LogType type);
    // Records one occurrence; `type` is the log type's name.
    void SaveException(std::string_view message, std::string_view stackTrace, std::string_view type);

    // The merge key: a hash of the whole trace, before any cut.
    static std::uint32_t KeyOf(std::string_view stackTrace);

    // A recycled record of the key's shard, or a new one.
    std::unique_ptr<ExceptionInfo> FetchInfo(std::uint32_t key);
    // Clears the record and keeps it for reuse in the key's shard.
    void RecycleInfo(std::uint32_t key, std::unique_ptr<ExceptionInfo> info);

    // One pass of the worker: every record leaves `infos` as a report text in `sendStrs` and is recycled.
    // Passes run one at a time, so once a pass returns, everything recorded before it began is in `sendStrs`.
    void FlushInfos();
    // Runs the worker on a background thread until StopWorker, or for the rest of the process: a pass, then
    // `CheckInterval` milliseconds of sleep, again and again. When stopped, or when the process ends, it
    // makes a last pass and is joined.
    static void StartWorker(std::shared_ptr<ExceptionCollector> collector);
    // Wakes the collector's worker for its last pass and joins it; nothing when none runs.
    static void StopWorker(const ExceptionCollector& collector);

    // `sendStrs`: the reports waiting for upload.
    CrashInternal::ReportQueue& reports() noexcept { return *sendStrs; }
    // Takes the oldest report text waiting for upload, for good.
    bool TryTakeReport(std::string& json);

private:
    // Enough shards that a lock is seldom wanted by two threads at once, even while a shard's map grows.
    static constexpr int kShardBits = 8;
    static constexpr std::size_t kMaxCrashFiles = 8;

    struct ThreadCounts;

    void HandleExceptionAsycn(std::stop_token stop);
    ThreadCounts& CountsOfThisThread();
    static void Remember(ThreadCounts& counts, std::uint32_t key, std::uint64_t epoch);
    bool Reserve(std::int64_t bytes);
    void Release(std::int64_t records, std::int64_t bytes);
    void RestoreEarlierRun();
    void CountDropped(const CrashInternal::Dropped& dropped);

    using InfoMap = std::unordered_map<std::uint32_t, std::unique_ptr<ExceptionInfo>>;
    struct alignas(64) Shard {
        std::mutex mutex;
        // Moved on, under the lock, each time a pass takes the records.
        std::atomic<std::uint64_t> epoch{0};
        InfoMap infos;
        // No blocks until the first record is recycled here.
        moodycamel::ConcurrentQueue<std::unique_ptr<ExceptionInfo>> freeInfosQueue{0};
    };

    Shard& ShardOf(std::uint32_t key) { return infos[key >> (32 - kShardBits)]; }

    // The steps of recording an occurrence: a repeat is counted on the thread's own counter if it can be,
    // else in its shard; a new failure is stored.
    static bool CountOnThread(ThreadCounts& mine, const Shard& shard, std::uint32_t key);
    static bool CountInShard(ThreadCounts& mine, Shard& shard, std::uint32_t key);
    void StoreNew(ThreadCounts& mine, Shard& shard, std::uint32_t key, std::string_view message,
                  std::string_view stackTrace, std::string_view type);

    // The steps of a pass.
    using TakenInfos = std::vector<std::pair<std::uint32_t, std::unique_ptr<ExceptionInfo>>>;
    void TakeShards(std::vector<InfoMap>& maps, std::vector<std::uint64_t>& epochs);
    void JoinThreadCounts(std::vector<InfoMap>& maps, const std::vector<std::uint64_t>& epochs);
    static std::int64_t TakeCounts(ThreadCounts& counts, std::vector<InfoMap>& maps,
                                   const std::vector<std::uint64_t>& epochs);
    TakenInfos TakeRecords(std::vector<InfoMap>& maps);
    void OfferReports(const TakenInfos& taken);
    void KeepDroppedCounts();

    std::array<Shard, 1 << kShardBits> infos;
    alignas(64) std::atomic<std::int64_t> storedInfos_{0};
    std::atomic<std::int64_t> storedBytes_{0};
    alignas(64) std::atomic<std::int64_t> droppedCount_{0};
    std::atomic<std::int64_t> droppedReports_{0};

    const std::uint64_t serial_; // tells collectors apart in the threads' caches
    std::mutex threadsMutex_;
    std::vector<std::unique_ptr<ThreadCounts>> threadCounts_;

    std::mutex passMutex;
    std::filesystem::path crashFolder_;
    bool restored_ = false;
    bool droppedKept_ = false;
    std::int64_t keptCount_ = 0;
    std::int64_t keptReports_ = 0;
    std::unique_ptr<CrashInternal::ReportQueue> sendStrs;
};
