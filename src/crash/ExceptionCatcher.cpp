/*
 * Runs the main-thread end of exception reporting: starting wires a collector to the engine's log
 * hook and to a worker thread, each frame asks the collector's queue for a due report, and a
 * coroutine posts it and hands the outcome back to that queue. Start must come before Update,
 * which uses the collector unchecked, while OnDestroy also copes with a component that never
 * started.
 */
#include "crash/ExceptionCatcher.h"

#include "crash/NativeCrashHandler.h"
#include "crash/internal/ExceptionCollector.h"
#include "crash/internal/ReportQueue.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/io/Application.h"

ExceptionCatcher* ExceptionCatcher::Create() {
    return Engine::GameObject::Create("ExceptionCatcher")->AddComponent<ExceptionCatcher>();
}

void ExceptionCatcher::Start() {
    Engine::Object::DontDestroyOnLoad(gameObject());
    // Both stay empty without a persistent folder; the collector then looks for no earlier crash
    // files.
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
    // The worker thread holds a share too, so the collector lives at least until that thread ends.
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
    // A 404 is refused, while a 503 or a lost connection falls through to Failed.
    if (request.result() == Engine::WebRequestResult::ProtocolError && status >= 400 && status < 500)
        return CrashInternal::UploadOutcome::Refused;
    return CrashInternal::UploadOutcome::Failed;
}

} // namespace

Engine::Coroutine ExceptionCatcher::SendOne(std::uint64_t id, std::string str) {
    // Should the sequence be stopped mid-flight (which aborts the transfer), the report goes again later.
    struct Outcome {
        // An own share, so the destructor can still reach the queue if the component is gone by
        // then.
        std::shared_ptr<ExceptionCollector> collector;
        std::uint64_t id;
        CrashInternal::UploadOutcome value = CrashInternal::UploadOutcome::Failed;
        ~Outcome() { collector->reports().Finish(id, value, Engine::Time::realtimeSinceStartup()); }
    } outcome{collector_, id};
    // Read afresh: a URL cleared since Update's check becomes an empty string here.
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
    // Unhooked before the worker stops, so its last pass, which StopWorker waits for, can gather
    // the lines already recorded.
    if (hook_) Engine::Debug::RemoveLogHandler(hook_);
    // The worker writes into this run's data folder, which may go once the app's objects are gone.
    if (collector_) ExceptionCollector::StopWorker(*collector_);
}
