#pragma once
// Collects every error line and uncaught exception the engine logs, on any thread, merges repeats of the
// same failure by stack trace and uploads each distinct failure as one JSON report to `URL`.
// The log hook and a background worker do the collecting (ExceptionCollector); this component, on the
// main thread, uploads at most one report per frame; uploads started on consecutive frames run side by side.
// A report leaves for good once the server took it or refused it (4xx); after a network failure or a 5xx it
// is sent again later, with a growing pause. With a persistent-data folder, reports not yet sent survive
// the app's end, and native crashes are caught (NativeCrashHandler) and reported at the next start.
#include <cstdint>
#include <memory>
#include <string>

#include "crash/CatcherSettings.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/io/WebRequest.h"

class ExceptionCollector;

// Its process-wide settings are CatcherSettings' statics: ExceptionCatcher::CatchOpen() and so on.
class KX_API ExceptionCatcher : public Engine::Behaviour, public CatcherSettings {
public:
    // A new, empty scene object "ExceptionCatcher" carrying the component; it survives scene changes
    // once started.
    static ExceptionCatcher* Create();

    // A POST of `jsonData`'s bytes, raw, to `url`, timing out after 5 seconds; not yet sent. Adds no header
    // of its own: no content type, no "Expect: 100-continue" handshake.
    static std::shared_ptr<Engine::WebRequest> PostJson(const std::string& url, const std::string& jsonData);

    // The part shared with the log hook and the worker; null until the component has started.
    const std::shared_ptr<ExceptionCollector>& collector() const noexcept { return collector_; }

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    // Uploads one report and tells the queue how it went.
    Engine::Coroutine SendOne(std::uint64_t id, std::string str);

    std::shared_ptr<ExceptionCollector> collector_;
    Engine::Debug::LogHandler hook_;
};
