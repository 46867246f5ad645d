#pragma once
// An HTTP request (or a read of a `file://` address) that runs off the main thread and completes on it,
// at step 4 of a later frame. All members are for the main thread.
//
//     auto request = WebRequest::Get(url);
//     co_await request->SendWebRequest();
//     if (request->result() != WebRequestResult::Success) Debug::LogError(request->error());
//
// Whoever holds the request or its operation keeps it alive; when the last of them lets go while the
// request is in flight, the transfer is aborted and nothing is delivered.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"
#include "platform/engine/render/Texture2D.h"

namespace Engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

class WebRequest;

// What a request received. Empty until the request is done.
class KX_API DownloadHandler {
public:
    const std::vector<uint8_t>& data() const noexcept { return data_; }
    std::string text() const { return std::string(data_.begin(), data_.end()); }
    // The decoded picture of a successful texture request; null otherwise.
    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }

private:
    friend class WebRequest;
    std::vector<uint8_t> data_;
    std::shared_ptr<Texture2D> texture_;
};

class KX_API WebRequestAsyncOperation : public AsyncOperation {
public:
    explicit WebRequestAsyncOperation(std::shared_ptr<WebRequest> request) : request_(std::move(request)) {}
    const std::shared_ptr<WebRequest>& webRequest() const noexcept { return request_; }

private:
    friend class WebRequest;
    std::shared_ptr<WebRequest> request_;
};

class KX_API WebRequest : public std::enable_shared_from_this<WebRequest> {
    struct Token {};

public:
    static std::shared_ptr<WebRequest> Get(std::string url);
    // Sends `body` byte for byte, without an "Expect: 100-continue" handshake and with no content type
    // unless one is set with SetRequestHeader.
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body);
    // A GET whose answer is decoded (PNG or JPEG) into downloadHandler().texture(), off the main thread.
    static std::shared_ptr<WebRequest> GetTexture(std::string url);

    WebRequest(Token, std::string url, std::string method, std::optional<std::string> body, bool texture);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Once only; a second call is an InvalidOperationException.
    std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();
    // A request in flight completes (on the main thread, as always) as a ConnectionError "Request aborted".
    void Abort();

    const std::string& url() const noexcept { return url_; }
    const std::string& method() const noexcept { return method_; }

    // Seconds, 0 for none; must be set before sending.
    int32_t timeout() const noexcept { return timeout_; }
    void SetTimeout(int32_t seconds);
    // Seconds without any data after which the request fails with "Request timeout", 0 for none
    // (measured on the engine clock); must be set before sending.
    int32_t stallTimeout() const noexcept { return stallTimeout_; }
    void SetStallTimeout(int32_t seconds);
    // The largest body accepted, 0 for no limit; a larger one fails the request with a ConnectionError
    // "Response larger than N bytes" as soon as it is exceeded. Must be set before sending.
    uint64_t maxResponseBytes() const noexcept { return maxResponseBytes_; }
    void SetMaxResponseBytes(uint64_t bytes);
    // Replaces a header of the same name (ignoring case); must be set before sending.
    void SetRequestHeader(const std::string& name, const std::string& value);
    std::optional<std::string> GetRequestHeader(const std::string& name) const;

    bool isDone() const noexcept { return result_ != WebRequestResult::InProgress; }
    WebRequestResult result() const noexcept { return result_; }
    // The HTTP status of the answer; 0 when none arrived (and for `file://`).
    int64_t responseCode() const noexcept { return responseCode_; }
    // Empty on success; "HTTP/1.1 404 Not Found" for an HTTP error status; else what went wrong.
    const std::string& error() const noexcept { return error_; }
    uint64_t downloadedBytes() const noexcept { return downloadHandler_.data_.size(); }
    const DownloadHandler& downloadHandler() const noexcept { return downloadHandler_; }

private:
    struct Delivery;
    void Finish(Delivery delivery);
    void RequireUnsent(const char* what) const;

    std::string url_;
    std::string method_;
    std::optional<std::string> body_;
    bool texture_;
    int32_t timeout_ = 0;
    int32_t stallTimeout_ = 0;
    uint64_t maxResponseBytes_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;

    bool sent_ = false;
    bool aborted_ = false;
    uint64_t transfer_ = 0;
    std::weak_ptr<WebRequestAsyncOperation> operation_;

    WebRequestResult result_ = WebRequestResult::InProgress;
    int64_t responseCode_ = 0;
    std::string error_;
    DownloadHandler downloadHandler_;
};

} // namespace Engine
