#pragma once
// The one background thread that runs every web request, on libcurl's multi interface. It starts with the
// first transfer and stops at Shutdown or at process exit, whichever comes first; a transfer started after
// a Shutdown starts it again. `file://` addresses, and absolute paths, are read on the same thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

struct KX_API WebTransfer {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is, with no content type unless `headers` name one.
    std::optional<std::string> body;
    // Measured on the engine clock; 0 waits as long as it takes.
    int32_t timeoutSeconds = 0;
    // Ends the transfer when this long passes without any data arriving (engine clock); 0 for none.
    int32_t stallSeconds = 0;
    // A body larger than this fails the transfer as soon as it is exceeded; 0 for no limit.
    uint64_t maxBytes = 0;
};

struct KX_API WebTransferOutcome {
    enum class Status {
        Answered, // an answer arrived in full, whatever its HTTP status
        Failed,   // the transfer broke off; `error` says how
        Aborted,
    };
    Status status = Status::Failed;
    int64_t responseCode = 0;
    std::string error;
    std::vector<uint8_t> data;
};

class KX_API WebTransport {
public:
    // Called exactly once: on the transport thread, or at once when the transport is shutting down.
    // Once the process has begun to exit nothing starts any more and the completion is dropped.
    using Completion = std::function<void(WebTransferOutcome)>;

    // Returns the transfer's id, which only Abort needs.
    static uint64_t Start(WebTransfer transfer, Completion completion);
    // Ends a transfer in flight as Aborted; one that has already ended is left alone.
    static void Abort(uint64_t id);
    // Ends every transfer in flight as Aborted and joins the thread. The engine calls it at shutdown.
    static void Shutdown();
};

} // namespace Engine
