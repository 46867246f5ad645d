#include "crash/ExceptionCatcher.h"

#include "crash/internal/ExceptionCollector.h"
#include "platform/engine/core/GameObject.h"

ExceptionCatcher* ExceptionCatcher::Create() {
    return Engine::GameObject::Create("ExceptionCatcher")->AddComponent<ExceptionCatcher>();
}

void ExceptionCatcher::Start() {
    Engine::Object::DontDestroyOnLoad(gameObject());
    collector_ = std::make_shared<ExceptionCollector>();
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
    std::string str;
    if (!collector_->TryTakeReport(str)) return;
    const auto url = URL();
    if (!url || url->empty()) return;
    StartCoroutine(SendOne(std::move(str)));
}

Engine::Coroutine ExceptionCatcher::SendOne(std::string str) {
    // Released when the sequence ends, also when it is stopped mid-flight (which aborts the transfer).
    const auto request = PostJson(URL().value_or(""), str);
    co_await request->SendWebRequest();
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
