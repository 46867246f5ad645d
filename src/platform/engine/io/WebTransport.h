#pragma once
// The one background thread that runs every web request, on libcurl's multi interface. It starts with the
// first transfer and stops at Shutdown or at process exit, whichever comes first; a transfer started after
// a Shutdown starts it again. `file://` addresses, and absolute paths, are read on the same thread.
// Every request asks for its body unencoded ("Accept-Encoding: identity") unless its headers name other
// encodings; an answer in an encoding that was not asked for is refused, before any of its body is kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

// The status line and headers of the final answer (after redirects).
struct KX_API WebResponseHead {
    int64_t status = 0;
    // Names in lower case, values trimmed, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of `lowerName`, or empty.
    std::string_view Header(std::string_view lowerName) const;
};

// Takes a body as it streams in, instead of the outcome's `data`. Called on the transport thread only.
class KX_API WebBodySink {
public:
    virtual ~WebBodySink() = default;
    // Once, before the first byte of the body (or when an answer without a body ends); false refuses the
    // answer and fails the transfer.
    virtual bool OnHead(const WebResponseHead& head) = 0;
    // false fails the transfer.
    virtual bool OnBody(const uint8_t* data, size_t size) = 0;
};

// Holds bodies back for a rate cap: a transfer whose pacer says no is paused, which never counts as a
// stall, and goes on once it says yes. Called on the transport thread only; `now` is the engine clock.
class KX_API WebPacer {
public:
    virtual ~WebPacer() = default;
    virtual bool MayReceive(double now) = 0;
    virtual void Received(size_t bytes, double now) = 0;
};

struct KX_API WebTransfer {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as it is, with no content type unless `headers` name one.
    std::optional<std::string> body;
    // Measured on the engine clock; 0 waits as long as it takes.
    int32_t timeoutSeconds = 0;
    // Ends the transfer when this long passes without any data arriving (engine clock); 0 for none.
    double stallSeconds = 0;
    // A body larger than this fails the transfer as soon as it is exceeded; 0 for no limit.
    uint64_t maxBytes = 0;
    // Only http and https: remote content never reads a local file.
    bool webOnly = false;
    // When set, the body goes here and the outcome's `data` stays empty.
    std::shared_ptr<WebBodySink> sink;
    std::shared_ptr<WebPacer> pacer;
};

struct KX_API WebTransferOutcome {
    enum class Status {
        Answered, // an answer arrived in full, whatever its HTTP status
        Failed,   // the transfer broke off; `error` says how
        TimedOut, // its time-out passed, or it stalled
        Refused,  // an answer came that may not be taken (an encoding not asked for, or its sink said no)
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
