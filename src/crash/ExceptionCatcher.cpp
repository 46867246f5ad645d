#include "crash/ExceptionCatcher.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "crash/NativeCrashHandler.h"
#include "crash/internal/ReportQueue.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/io/Application.h"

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

ExceptionCatcher* ExceptionCatcher::Create() {
    return Engine::GameObject::Create("ExceptionCatcher")->AddComponent<ExceptionCatcher>();
}

bool ExceptionCatcher::CatchOpen() {
    return gCatchOpen.load(std::memory_order_relaxed);
}
void ExceptionCatcher::SetCatchOpen(bool value) {
    gCatchOpen.store(value, std::memory_order_relaxed);
}
std::string ExceptionCatcher::RoleName() {
    thread_local TextSetting::Cache cache;
    const auto* text = gRoleName.Read(cache);
    return text ? *text : std::string();
}
void ExceptionCatcher::SetRoleName(std::string value) {
    gRoleName.Set(std::move(value));
}
std::string ExceptionCatcher::Account() {
    thread_local TextSetting::Cache cache;
    const auto* text = gAccount.Read(cache);
    return text ? *text : std::string();
}
void ExceptionCatcher::SetAccount(std::string value) {
    gAccount.Set(std::move(value));
}
std::int32_t ExceptionCatcher::CheckInterval() {
    return gCheckInterval.load(std::memory_order_relaxed);
}
void ExceptionCatcher::SetCheckInterval(std::int32_t value) {
    gCheckInterval.store(value, std::memory_order_relaxed);
}
std::int32_t ExceptionCatcher::StackLength() {
    return gStackLength.load(std::memory_order_relaxed);
}
void ExceptionCatcher::SetStackLength(std::int32_t value) {
    gStackLength.store(value, std::memory_order_relaxed);
}
std::optional<std::string> ExceptionCatcher::URL() {
    thread_local TextSetting::Cache cache;
    const auto* text = gURL.Read(cache);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}
void ExceptionCatcher::SetURL(std::optional<std::string> value) {
    gURL.Set(std::move(value));
}

void ExceptionCatcher::Start() {
    Engine::Object::DontDestroyOnLoad(gameObject());
    std::filesystem::path reports, crashes;
    if (const std::filesystem::path persistent = Engine::Application::persistentDataPath(); !persistent.empty()) {
        reports = persistent / "ExceptionReports";
        crashes = persistent / "NativeCrashes";
        NativeCrashHandler::Install(crashes);
    }
    collector_ = std::make_shared<ExceptionCollector>(reports, crashes);
    // The hook holds its own share: a line already in flight on another thread when the hook is removed
    // still finds the collector alive.
    hook_ = [collector = collector_](const std::string& logString, const std::string& stackTrace,
                                     Engine::LogType type) {
        collector->HandleLogThreaded(logString, stackTrace, type);
    };
    Engine::Debug::AddLogHandler(hook_);
    ExceptionCollector::StartWorker(collector_);
}

void ExceptionCatcher::Update() {
    const auto url = URL();
    auto upload = collector_->reports().TakeNext(Engine::Time::realtimeSinceStartup(), url && !url->empty());
    if (upload) StartCoroutine(SendOne(upload->id, std::move(upload->text)));
}

namespace {

CrashInternal::UploadOutcome OutcomeOf(const Engine::WebRequest& request) {
    const auto status = request.responseCode();
    if (request.result() == Engine::WebRequestResult::Success) return CrashInternal::UploadOutcome::Delivered;
    if (request.result() == Engine::WebRequestResult::ProtocolError && status >= 400 && status < 500)
        return CrashInternal::UploadOutcome::Refused;
    return CrashInternal::UploadOutcome::Failed;
}

} // namespace

Engine::Coroutine ExceptionCatcher::SendOne(std::uint64_t id, std::string str) {
    // Should the sequence be stopped mid-flight (which aborts the transfer), the report goes again later.
    struct Outcome {
        std::shared_ptr<ExceptionCollector> collector;
        std::uint64_t id;
        CrashInternal::UploadOutcome value = CrashInternal::UploadOutcome::Failed;
        ~Outcome() { collector->reports().Finish(id, value, Engine::Time::realtimeSinceStartup()); }
    } outcome{collector_, id};
    const auto request = PostJson(URL().value_or(""), str);
    co_await request->SendWebRequest();
    outcome.value = OutcomeOf(*request);
}

std::shared_ptr<Engine::WebRequest> ExceptionCatcher::PostJson(const std::string& url,
                                                               const std::string& jsonData) {
    auto request = Engine::WebRequest::Post(url, jsonData);
    request->SetTimeout(5);
    return request;
}

void ExceptionCatcher::OnDestroy() {
    if (hook_) Engine::Debug::RemoveLogHandler(hook_);
}
