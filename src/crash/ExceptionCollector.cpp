// The queues' lock-free code orders memory with fences, which GCC's ThreadSanitizer cannot follow and warns
// about. Their code is only instantiated here: the collector's constructor and destructor live in this file.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include "crash/internal/ExceptionCollector.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <exception>
#include <stop_token>
#include <thread>
#include <vector>

#include <xxhash.h>

#include "crash/CatcherSettings.h"
#include "platform/base/Errors.h"
#include "platform/base/Utf16.h"

namespace {

// The workers live as long as the process. This registry is made when the first worker starts, so it is
// torn down before the statics made earlier: the workers make their last pass and are joined before
// anything they use is gone.
class ProcessWorkers {
public:
    static ProcessWorkers& Instance() {
        static ProcessWorkers workers;
        return workers;
    }
    void Add(std::jthread worker) {
        std::lock_guard lock(mutex);
        threads.push_back(std::move(worker));
    }
    ~ProcessWorkers() {
        // All wake at once; destroying the threads then joins them.
        for (auto& thread : threads)
            thread.request_stop();
    }

private:
    std::mutex mutex;
    std::vector<std::jthread> threads;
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

std::int64_t UnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Empty, keeping the text's storage for the record's next use.
void Clear(std::optional<std::string>& text) {
    if (text)
        text->clear();
    else
        text.emplace();
}

void Count(ExceptionInfo& info) {
    if (info.count < INT32_MAX) ++info.count;
}

} // namespace

ExceptionCollector::ExceptionCollector() = default;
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
        {
            std::lock_guard lock(shard.mutex);
            if (const auto found = shard.infos.find(key); found != shard.infos.end()) {
                Count(*found->second);
                return;
            }
        }

        // Filled outside the lock, so other lines of this shard need not wait for the copies.
        const std::int32_t stackLength = CatcherSettings::StackLength();
        if (stackLength < 0) throw Base::ArgumentOutOfRangeException("StackLength must not be negative");
        auto info = FetchInfo(key);
        info->roleName = CatcherSettings::RoleName();
        info->account = CatcherSettings::Account();
        info->time = UnixSeconds();
        info->logType = type;
        info->stackTrace = Base::Utf16Prefix(stackTrace, static_cast<std::size_t>(stackLength));
        info->logString = message;
        info->count = 1;

        std::unique_lock lock(shard.mutex);
        const auto [entry, inserted] = shard.infos.try_emplace(key, std::move(info));
        if (!inserted) {
            // Another thread recorded the same failure meanwhile.
            Count(*entry->second);
            lock.unlock();
            RecycleInfo(key, std::move(info));
        }
    } catch (...) {
        ReportFailure(std::current_exception());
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
    info->roleName.clear();
    info->account.clear();
    info->count = 0;
    ShardOf(key).freeInfosQueue.enqueue(std::move(info));
}

void ExceptionCollector::FlushInfos() {
    std::lock_guard pass(passMutex);
    for (Shard& shard : infos) {
        InfoMap taken;
        {
            std::lock_guard lock(shard.mutex);
            taken.swap(shard.infos);
        }
        for (auto& [key, info] : taken) {
            sendStrs.enqueue(ToJson(*info));
            RecycleInfo(key, std::move(info));
        }
    }
}

void ExceptionCollector::StartWorker(std::shared_ptr<ExceptionCollector> collector) {
    auto& workers = ProcessWorkers::Instance();
    workers.Add(std::jthread(
        [collector = std::move(collector)](std::stop_token stop) { collector->HandleExceptionAsycn(stop); }));
}

void ExceptionCollector::HandleExceptionAsycn(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    for (;;) {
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
    return sendStrs.try_dequeue(json);
}
