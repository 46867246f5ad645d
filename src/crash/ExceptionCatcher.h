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
#include <optional>
#include <string>

#include "crash/ExceptionCollector.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/io/Debug.h"
#include "platform/engine/io/WebRequest.h"

class KX_API ExceptionCatcher : public Engine::Behaviour {
public:
    // A new, empty scene object "ExceptionCatcher" carrying the component; it survives scene changes
    // once started.
    static ExceptionCatcher* Create();

    // Process-wide settings, safe to read and write from any thread.
    static bool CatchOpen();
    static void SetCatchOpen(bool value);
    static std::string RoleName();
    static void SetRoleName(std::string value);
    static std::string Account();
    static void SetAccount(std::string value);
    // Milliseconds the worker sleeps after each pass.
    static std::int32_t CheckInterval();
    static void SetCheckInterval(std::int32_t value);
    // Longest stack trace kept, in UTF-16 units.
    static std::int32_t StackLength();
    static void SetStackLength(std::int32_t value);
    // The report server; while absent or empty, reports are discarded.
    static std::optional<std::string> URL();
    static void SetURL(std::optional<std::string> value);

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
