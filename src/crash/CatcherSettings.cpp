#include "crash/CatcherSettings.h"

#include "crash/internal/SignalSafeText.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// A text setting, absent until set. It changes rarely and is read for every new record, on any thread:
// each thread keeps the value it last read and takes the lock only after a change, so readers on
// different threads share nothing but a counter that they read.
class TextSetting {
public:
    struct Cache {
        std::uint64_t version = 0;
        std::shared_ptr<const std::string> value;
    };

    // Null when absent. Stays valid on this thread until its next read through the same cache.
    const std::string* Read(Cache& cache) const {
        if (cache.version != version.load(std::memory_order_acquire)) {
            std::lock_guard lock(mutex);
            cache.value = value;
            cache.version = version.load(std::memory_order_relaxed);
        }
        return cache.value.get();
    }
    void Set(std::optional<std::string> text) {
        auto next = text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
        std::lock_guard lock(mutex);
        value = std::move(next);
        version.fetch_add(1, std::memory_order_release);
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<const std::string> value;
    std::atomic<std::uint64_t> version{0};
};

std::atomic<bool> gCatchOpen{true};
TextSetting gRoleName;
TextSetting gAccount;
std::atomic<std::int32_t> gCheckInterval{3000};
std::atomic<std::int32_t> gStackLength{300};
TextSetting gURL;

} // namespace

bool CatcherSettings::CatchOpen() {
    return gCatchOpen.load(std::memory_order_relaxed);
}
void CatcherSettings::SetCatchOpen(bool value) {
    gCatchOpen.store(value, std::memory_order_relaxed);
}
std::string CatcherSettings::RoleName() {
    thread_local TextSetting::Cache cache;
    const auto* text = gRoleName.Read(cache);
    return text ? *text : std::string();
}
void CatcherSettings::SetRoleName(std::string value) {
    CrashInternal::CrashRoleName().Set(value);
    gRoleName.Set(std::move(value));
}
std::string CatcherSettings::Account() {
    thread_local TextSetting::Cache cache;
    const auto* text = gAccount.Read(cache);
    return text ? *text : std::string();
}
void CatcherSettings::SetAccount(std::string value) {
    CrashInternal::CrashAccount().Set(value);
    gAccount.Set(std::move(value));
}
std::int32_t CatcherSettings::CheckInterval() {
    return gCheckInterval.load(std::memory_order_relaxed);
}
void CatcherSettings::SetCheckInterval(std::int32_t value) {
    gCheckInterval.store(value, std::memory_order_relaxed);
}
std::int32_t CatcherSettings::StackLength() {
    return gStackLength.load(std::memory_order_relaxed);
}
void CatcherSettings::SetStackLength(std::int32_t value) {
    gStackLength.store(value, std::memory_order_relaxed);
}
std::optional<std::string> CatcherSettings::URL() {
    thread_local TextSetting::Cache cache;
    const auto* text = gURL.Read(cache);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
void CatcherSettings::SetURL(std::optional<std::string> value) {
    gURL.Set(std::move(value));
}
