// The queues' lock-free code orders memory with fences, which GCC's ThreadSanitizer cannot follow and warns
// about. Their code is only instantiated here: the collector's constructor and destructor live in this file.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "crash/internal/ExceptionCollector.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <random>
#include <sstream>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <xxhash.h>

#include "crash/CatcherSettings.h"
#include "crash/NativeCrashHandler.h"
#include "crash/internal/CrashFile.h"
#include "crash/internal/NativeCrashReport.h"
#include "crash/internal/ReportQueue.h"
#include "crash/internal/Symbolizer.h"
#include "platform/base/Errors.h"
#include "platform/base/UnixTime.h"
#include "platform/base/Utf16.h"

namespace {

// A worker lives until its collector's owner stops it, or else as long as the process. This registry is
// made when the first worker starts, so it is torn down before the statics made earlier: the workers
// still running make their last pass and are joined before anything they use is gone.
class ProcessWorkers {
public:
    static ProcessWorkers& Instance() {
        static ProcessWorkers workers;
        return workers;
    }
    void Add(const ExceptionCollector* collector, std::jthread worker) {
        std::lock_guard lock(mutex);
        threads.push_back({collector, std::move(worker)});
    }
    // Joined outside the lock: its last pass may take a while, and other workers may start meanwhile.
    void Stop(const ExceptionCollector* collector) {
        std::vector<std::jthread> stopped;
        {
            std::lock_guard lock(mutex);
            for (auto at = threads.begin(); at != threads.end();) {
                if (at->collector != collector) {
                    ++at;
                    continue;
                }
                stopped.push_back(std::move(at->thread));
                at = threads.erase(at);
            }
        }
        for (auto& thread : stopped) {
            thread.request_stop();
            thread.join();
        }
    }
    ~ProcessWorkers() {
        // All wake at once; destroying the threads then joins them.
        for (auto& worker : threads)
            worker.thread.request_stop();
    }

private:
    struct Worker {
        const ExceptionCollector* collector;
        std::jthread thread;
    };
    std::mutex mutex;
    std::vector<Worker> threads;
};

thread_local bool reportingFailure = false;

std::string FailureText(const std::exception_ptr& error) {
    std::string text = Base::DescribeException(error);
    try {
        std::rethrow_exception(error);
    } catch (const Base::Exception& own) {
        if (!own.trace().empty()) text += "\n" + own.trace().ToString();
    } catch (...) {
    }
    return text;
}

// The failure line passes through the hook like any other line. Should recording that line fail as well,
// the second failure is not reported, or failure lines would beget each other without end.
void ReportFailure(const std::exception_ptr& error) noexcept {
    if (reportingFailure) return;
    struct Reporting {
        Reporting() { reportingFailure = true; }
        ~Reporting() { reportingFailure = false; }
    } reporting;
    try {
        Engine::Debug::LogError("SaveException failed: " + FailureText(error));
    } catch (...) {
        // Nowhere left to report to.
    }
}

// A recycled record keeps this much of a text's storage for its next use; more is given back, so that
// records once filled by huge messages do not hold on to their memory.
constexpr std::size_t kKeptCapacity = 4096;

void Clear(std::string& text) {
    if (text.capacity() > kKeptCapacity)
        std::string().swap(text);
    else
        text.clear();
}

void Clear(std::optional<std::string>& text) {
    if (text)
        Clear(*text);
    else
        text.emplace();
}

// What a record holds in texts, as counted against the bound.
std::int64_t BytesOf(const ExceptionInfo& info) {
    return static_cast<std::int64_t>(info.stackTrace.value_or("").size() + info.logString.value_or("").size() +
                                     info.roleName.size() + info.account.size());
}

// Unique across runs and devices: a random prefix drawn once per process, then a sequence number.
std::string NewReportId() {
    static const std::uint64_t prefix = [] {
        std::random_device random;
        return std::uint64_t{random()} << 32 | random();
    }();
    static std::atomic<std::uint64_t> next{0};
    return fmt::format("{:016x}{:016x}", prefix, next.fetch_add(1, std::memory_order_relaxed) + 1);
}

// A crash file becomes a report anew at each start until it is sent: its id comes from its bytes.
std::string CrashReportId(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    const XXH128_hash_t hash = XXH3_128bits(text.data(), text.size());
    return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

void Count(ExceptionInfo& info) {
    if (info.count < INT32_MAX) ++info.count;
}

} // namespace

// A logging thread's own counts, taken by the worker at its pass.
struct ExceptionCollector::ThreadCounts {
    static constexpr std::size_t kSlots = 16;
    // A slot's word: the low 32 bits of the shard epoch its counts belong to, then the count. A closed
    // slot takes no counts.
    static constexpr std::uint64_t kClosed = std::uint64_t{UINT32_MAX} << 32;

    static std::uint64_t Open(std::uint64_t epoch) { return (epoch & UINT32_MAX) << 32; }
    static std::uint32_t TagOf(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }
    static std::int64_t CountOf(std::uint64_t word) { return static_cast<std::int64_t>(word & UINT32_MAX); }

    // Repeats of `key`. The thread counts with a compare-and-swap that fails once the worker has taken
    // the word, so a count lands either in the worker's take or not at all. Only the thread changes
    // `key`, under `mutex`, and only while nothing is counted; the worker takes words under the same lock.
    struct Slot {
        std::atomic<std::uint32_t> key{0};
        std::atomic<std::uint64_t> word{kClosed};
    };

    alignas(64) std::atomic<std::int64_t> dropped{0};
    std::mutex mutex;
    Slot slots[kSlots];
};

namespace {
std::atomic<std::uint64_t> gCollectorSerial{0};
}

ExceptionCollector::ExceptionCollector(std::filesystem::path reportFolder, std::filesystem::path crashFolder)
    : serial_(++gCollectorSerial),
      crashFolder_(std::move(crashFolder)),
      sendStrs(std::make_unique<CrashInternal::ReportQueue>(std::move(reportFolder))) {}
ExceptionCollector::~ExceptionCollector() = default;

void ExceptionCollector::HandleLogThreaded(const std::string& logString, const std::string& stackTrace,
                                           Engine::LogType type) {
    if (!CatcherSettings::CatchOpen()) return;
    if (type != Engine::LogType::Error && type != Engine::LogType::Exception) return;
    SaveException(logString, stackTrace, type == Engine::LogType::Error ? "Error" : "Exception");
}

void ExceptionCollector::SaveException(std::string_view message, std::string_view stackTrace,
                                       std::string_view type) {
    try {
        const auto key = KeyOf(stackTrace);
        Shard& shard = ShardOf(key);
        ThreadCounts& mine = CountsOfThisThread();
        if (CountOnThread(mine, shard, key)) return;
        if (CountInShard(mine, shard, key)) return;
        StoreNew(mine, shard, key, message, stackTrace, type);
    } catch (...) {
        ReportFailure(std::current_exception());
    }
}

bool ExceptionCollector::CountOnThread(ThreadCounts& mine, const Shard& shard, std::uint32_t key) {
    auto& slot = mine.slots[key % ThreadCounts::kSlots];
    if (slot.key.load(std::memory_order_relaxed) != key) return false;
    const auto epoch = shard.epoch.load(std::memory_order_acquire);
    auto word = slot.word.load(std::memory_order_relaxed);
    return word != ThreadCounts::kClosed &&
           ThreadCounts::TagOf(word) == ThreadCounts::TagOf(ThreadCounts::Open(epoch)) &&
           ThreadCounts::CountOf(word) < INT32_MAX &&
           slot.word.compare_exchange_strong(word, word + 1, std::memory_order_relaxed);
}

bool ExceptionCollector::CountInShard(ThreadCounts& mine, Shard& shard, std::uint32_t key) {
    std::unique_lock lock(shard.mutex);
    const auto found = shard.infos.find(key);
    if (found == shard.infos.end()) return false;
    Count(*found->second);
    const auto epoch = shard.epoch.load(std::memory_order_relaxed);
    lock.unlock();
    Remember(mine, key, epoch);
    return true;
}

void ExceptionCollector::StoreNew(ThreadCounts& mine, Shard& shard, std::uint32_t key, std::string_view message,
                                  std::string_view stackTrace, std::string_view type) {
    // Full: a flood of new failures costs no copies.
    if (storedInfos_.load(std::memory_order_relaxed) >= kMaxInfos) {
        mine.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // Filled outside the lock, so other lines of this shard need not wait for the copies.
    const std::int32_t stackLength = CatcherSettings::StackLength();
    if (stackLength < 0) throw Base::ArgumentOutOfRangeException("StackLength must not be negative");
    const auto kept = Base::Utf16Prefix(stackTrace, static_cast<std::size_t>(stackLength));
    auto role = CatcherSettings::RoleName();
    auto account = CatcherSettings::Account();
    const auto bytes = static_cast<std::int64_t>(kept.size() + message.size() + role.size() + account.size());
    if (!Reserve(bytes)) {
        mine.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    auto info = FetchInfo(key);
    info->roleName = std::move(role);
    info->account = std::move(account);
    info->time = Base::UnixSeconds();
    info->logType = type;
    info->stackTrace = kept;
    info->logString = message;
    info->count = 1;

    std::unique_lock lock(shard.mutex);
    const auto [entry, inserted] = shard.infos.try_emplace(key, std::move(info));
    if (!inserted) Count(*entry->second); // another thread recorded the same failure meanwhile
    const auto epoch = shard.epoch.load(std::memory_order_relaxed);
    lock.unlock();
    Remember(mine, key, epoch);
    if (!inserted) {
        Release(1, bytes);
        RecycleInfo(key, std::move(info));
    }
}

std::uint32_t ExceptionCollector::KeyOf(std::string_view stackTrace) {
    return static_cast<std::uint32_t>(XXH3_64bits(stackTrace.data(), stackTrace.size()));
}

std::unique_ptr<ExceptionInfo> ExceptionCollector::FetchInfo(std::uint32_t key) {
    std::unique_ptr<ExceptionInfo> info;
    if (ShardOf(key).freeInfosQueue.try_dequeue(info)) return info;
    return std::make_unique<ExceptionInfo>();
}

void ExceptionCollector::RecycleInfo(std::uint32_t key, std::unique_ptr<ExceptionInfo> info) {
    info->time = 0;
    Clear(info->logType);
    Clear(info->stackTrace);
    Clear(info->logString);
    Clear(info->roleName);
    Clear(info->account);
    info->count = 0;
    info->nativeCrash = false;
    info->droppedCount = 0;
    info->droppedReports = 0;
    info->lastTime = 0;
    Clear(info->reportId);
    info->frames.clear();
    ShardOf(key).freeInfosQueue.enqueue(std::move(info));
}

ExceptionCollector::ThreadCounts& ExceptionCollector::CountsOfThisThread() {
    struct Cached {
        std::uint64_t serial = 0;
        ThreadCounts* counts = nullptr;
    };
    // A thread seldom logs into more than one collector; a few are remembered.
    thread_local Cached cached[4];
    thread_local unsigned next = 0;
    for (const auto& entry : cached)
        if (entry.serial == serial_) return *entry.counts;
    auto made = std::make_unique<ThreadCounts>();
    ThreadCounts* counts = made.get();
    {
        std::lock_guard lock(threadsMutex_);
        threadCounts_.push_back(std::move(made));
    }
    cached[next++ % std::size(cached)] = {serial_, counts};
    return *counts;
}

// The thread counts the next repeats of `key` on its own while the shard's epoch stays `epoch`. A slot
// still holding counts of another failure is left as it is until the worker has taken them.
void ExceptionCollector::Remember(ThreadCounts& counts, std::uint32_t key, std::uint64_t epoch) {
    auto& slot = counts.slots[key % ThreadCounts::kSlots];
    const auto open = ThreadCounts::Open(epoch);
    if (open == ThreadCounts::kClosed) return; // the one epoch in 2^32 whose tag means closed
    std::lock_guard lock(counts.mutex);
    auto word = slot.word.load(std::memory_order_relaxed);
    if (slot.key.load(std::memory_order_relaxed) == key && ThreadCounts::TagOf(word) == ThreadCounts::TagOf(open))
        return;
    if (ThreadCounts::CountOf(word) != 0) return;
    if (!slot.word.compare_exchange_strong(word, open, std::memory_order_relaxed)) return;
    slot.key.store(key, std::memory_order_relaxed);
}

bool ExceptionCollector::Reserve(std::int64_t bytes) {
    // Read first: once full, a flood of new failures only reads the shared counters.
    if (storedInfos_.load(std::memory_order_relaxed) >= kMaxInfos ||
        storedBytes_.load(std::memory_order_relaxed) + bytes > kMaxInfoBytes)
        return false;
    if (storedInfos_.fetch_add(1, std::memory_order_relaxed) >= kMaxInfos) {
        storedInfos_.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    if (storedBytes_.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxInfoBytes) {
        Release(1, bytes);
        return false;
    }
    return true;
}

void ExceptionCollector::Release(std::int64_t records, std::int64_t bytes) {
    storedInfos_.fetch_sub(records, std::memory_order_relaxed);
    storedBytes_.fetch_sub(bytes, std::memory_order_relaxed);
}

void ExceptionCollector::CountDropped(const CrashInternal::Dropped& dropped) {
    droppedCount_.fetch_add(dropped.count, std::memory_order_relaxed);
    droppedReports_.fetch_add(dropped.reports, std::memory_order_relaxed);
}

void ExceptionCollector::RestoreEarlierRun() {
    std::vector<CrashInternal::NewReport> crashes;
    CrashInternal::Dropped dropped;
    if (!crashFolder_.empty()) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (const auto& item : std::filesystem::directory_iterator(crashFolder_, ec))
            if (item.path().extension() == CrashInternal::kCrashFileSuffix) files.push_back(item.path());
        // Named by time: the newest are kept when a crash loop left many.
        std::sort(files.begin(), files.end());
        const std::size_t excess = files.size() > kMaxCrashFiles ? files.size() - kMaxCrashFiles : 0;
        CrashInternal::Symbolizer symbolizer(NativeCrashHandler::SymbolFolders());
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto record = i < excess ? std::nullopt : CrashInternal::ReadCrashFile(files[i]);
            if (!record) {
                if (i < excess) dropped += CrashInternal::Dropped{1, 1};
                std::filesystem::remove(files[i], ec);
                continue;
            }
            auto report = CrashInternal::NativeCrashReport(*record, symbolizer);
            report.reportId = CrashReportId(files[i]);
            crashes.push_back({.text = ToJson(report), .count = 1, .frequency = 1, .crashFile = files[i]});
        }
    }
    dropped += sendStrs->Restore(std::move(crashes));
    CountDropped(dropped);
    droppedKept_ = true; // counts an earlier run left on disk are written again as they now stand
}

void ExceptionCollector::FlushInfos() {
    std::lock_guard pass(passMutex);
    if (!restored_) {
        restored_ = true;
        RestoreEarlierRun();
    }
    std::vector<InfoMap> maps(infos.size());
    std::vector<std::uint64_t> epochs(infos.size());
    TakeShards(maps, epochs);
    JoinThreadCounts(maps, epochs);
    auto taken = TakeRecords(maps);
    OfferReports(taken);
    KeepDroppedCounts();
    for (auto& [key, info] : taken)
        RecycleInfo(key, std::move(info));
}

void ExceptionCollector::TakeShards(std::vector<InfoMap>& maps, std::vector<std::uint64_t>& epochs) {
    for (std::size_t i = 0; i < infos.size(); ++i) {
        std::lock_guard lock(infos[i].mutex);
        maps[i].swap(infos[i].infos);
        epochs[i] = infos[i].epoch.load(std::memory_order_relaxed);
        infos[i].epoch.store(epochs[i] + 1, std::memory_order_seq_cst);
    }
}

// The threads' counts of the records just taken join them; a thread counting meanwhile finds its word
// taken and counts in the shard instead.
void ExceptionCollector::JoinThreadCounts(std::vector<InfoMap>& maps, const std::vector<std::uint64_t>& epochs) {
    std::vector<ThreadCounts*> threads;
    {
        std::lock_guard lock(threadsMutex_);
        for (const auto& counts : threadCounts_)
            threads.push_back(counts.get());
    }
    std::int64_t droppedByThreads = 0;
    for (ThreadCounts* counts : threads)
        droppedByThreads += TakeCounts(*counts, maps, epochs);
    droppedCount_.fetch_add(droppedByThreads, std::memory_order_relaxed);
}

// Returns the occurrences the thread dropped.
std::int64_t ExceptionCollector::TakeCounts(ThreadCounts& counts, std::vector<InfoMap>& maps,
                                            const std::vector<std::uint64_t>& epochs) {
    const std::int64_t dropped = counts.dropped.exchange(0, std::memory_order_relaxed);
    std::lock_guard lock(counts.mutex);
    for (auto& slot : counts.slots) {
        const auto key = slot.key.load(std::memory_order_relaxed);
        const auto shard = key >> (32 - kShardBits);
        auto word = slot.word.load(std::memory_order_relaxed);
        // A word of the new epoch counts for the next pass.
        while (word != ThreadCounts::kClosed &&
               ThreadCounts::TagOf(word) == ThreadCounts::TagOf(ThreadCounts::Open(epochs[shard])) &&
               !slot.word.compare_exchange_weak(word, ThreadCounts::kClosed, std::memory_order_relaxed)) {
        }
        if (word == ThreadCounts::kClosed ||
            ThreadCounts::TagOf(word) != ThreadCounts::TagOf(ThreadCounts::Open(epochs[shard])))
            continue;
        const auto pending = ThreadCounts::CountOf(word);
        const auto found = maps[shard].find(key);
        if (pending == 0 || found == maps[shard].end()) continue;
        found->second->count = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{found->second->count} + pending, INT32_MAX));
    }
    return dropped;
}

ExceptionCollector::TakenInfos ExceptionCollector::TakeRecords(std::vector<InfoMap>& maps) {
    TakenInfos taken;
    for (auto& map : maps) {
        std::int64_t bytes = 0;
        for (auto& [key, info] : map) {
            bytes += BytesOf(*info);
            taken.emplace_back(key, std::move(info));
        }
        Release(static_cast<std::int64_t>(map.size()), bytes);
    }
    return taken;
}

void ExceptionCollector::OfferReports(const TakenInfos& taken) {
    std::vector<CrashInternal::NewReport> reports;
    reports.reserve(taken.size());
    for (const auto& [key, info] : taken) {
        info->reportId = NewReportId();
        reports.push_back({.text = ToJson(*info), .count = info->count, .key = key, .frequency = info->count});
    }
    CrashInternal::Dropped dropped = sendStrs->Offer(std::move(reports));
    dropped += CrashInternal::Dropped{droppedCount_.exchange(0, std::memory_order_relaxed),
                                      droppedReports_.exchange(0, std::memory_order_relaxed)};
    // A report waiting to be sent carries the counts; without one they wait for the next pass.
    if (!dropped.empty()) dropped = sendStrs->Carry(dropped);
    CountDropped(dropped);
}

// Counts that no stored report carries are kept on disk until one does, together with the reports
// that only memory holds: should the app end now, those are lost, and the next start says so.
void ExceptionCollector::KeepDroppedCounts() {
    sendStrs->StoreUnsaved();
    CrashInternal::Dropped waiting{droppedCount_.load(std::memory_order_relaxed),
                                   droppedReports_.load(std::memory_order_relaxed)};
    waiting += sendStrs->Unsaved();
    if (droppedKept_ || waiting.count != keptCount_ || waiting.reports != keptReports_) {
        sendStrs->KeepDropped(waiting);
        droppedKept_ = false;
        keptCount_ = waiting.count;
        keptReports_ = waiting.reports;
    }
}

void ExceptionCollector::StartWorker(std::shared_ptr<ExceptionCollector> collector) {
    auto& workers = ProcessWorkers::Instance();
    const ExceptionCollector* key = collector.get();
    workers.Add(key, std::jthread([collector = std::move(collector)](std::stop_token stop) {
                    collector->HandleExceptionAsycn(stop);
                }));
}

void ExceptionCollector::StopWorker(const ExceptionCollector& collector) {
    ProcessWorkers::Instance().Stop(&collector);
}

void ExceptionCollector::HandleExceptionAsycn(std::stop_token stop) {
    NativeCrashHandler::ProtectThisThread();
    std::mutex mutex;
    std::condition_variable_any wake;
    for (;;) {
        // Images loaded by anyone since the last pass are named in a later crash's frames.
        NativeCrashHandler::RefreshModules();
        try {
            FlushInfos();
        } catch (...) {
            // Only running out of memory gets here; the records of that pass are lost, the worker goes on.
            Engine::Debug::LogException(std::current_exception());
        }
        if (stop.stop_requested()) return;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::milliseconds(CatcherSettings::CheckInterval()),
                      [] { return false; });
    }
}

bool ExceptionCollector::TryTakeReport(std::string& json) {
    return sendStrs->TryTake(json);
}
