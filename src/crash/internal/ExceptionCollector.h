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
// Shared by the component, its log hook and its worker, so a log line still in flight on another thread
// or a worker outliving the component never touches a destroyed collector.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include <concurrentqueue.h>

#include "crash/ExceptionInfo.h"
#include "platform/engine/log/Debug.h"

class ExceptionCollector {
public:
    ExceptionCollector();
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
    // Runs the worker on a background thread for the rest of the process: a pass, then `CheckInterval`
    // milliseconds of sleep, again and again. When the process ends it makes a last pass and is joined.
    static void StartWorker(std::shared_ptr<ExceptionCollector> collector);

    // Takes the oldest report text waiting for upload.
    bool TryTakeReport(std::string& json);

private:
    // Enough shards that a lock is seldom wanted by two threads at once, even while a shard's map grows.
    static constexpr int kShardBits = 8;

    void HandleExceptionAsycn(std::stop_token stop);

    using InfoMap = std::unordered_map<std::uint32_t, std::unique_ptr<ExceptionInfo>>;
    struct alignas(64) Shard {
        std::mutex mutex;
        InfoMap infos;
        // No blocks until the first record is recycled here.
        moodycamel::ConcurrentQueue<std::unique_ptr<ExceptionInfo>> freeInfosQueue{0};
    };

    Shard& ShardOf(std::uint32_t key) { return infos[key >> (32 - kShardBits)]; }

    std::array<Shard, 1 << kShardBits> infos;
    std::mutex passMutex;
    moodycamel::ConcurrentQueue<std::string> sendStrs;
};
