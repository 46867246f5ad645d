#include "platform/engine/io/WebRequest.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/io/WebTransport.h"

namespace Engine {

namespace {

struct ReasonPhraseEntry {
    int64_t code;
    const char* phrase;
};

constexpr ReasonPhraseEntry kReasonPhrases[] = {
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

const char* ReasonPhrase(int64_t code) {
    for (const auto& entry : kReasonPhrases)
        if (entry.code == code) return entry.phrase;
    return "Unknown Error";
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Lengths are compared first because strcasecmp stops at a NUL. "Content-Type" and "content-type"
// are the same name.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

// What the worker hands to the main thread. At most one of texture and decodeError is set; both
// stay empty for a plain request and for an answer that was not decoded.
struct WebRequest::Delivery {
    WebTransferOutcome outcome;
    std::shared_ptr<Texture2D> texture;
    std::optional<std::string> decodeError;
};

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(Token{}, std::move(url), "GET", std::nullopt, false);
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body) {
    return std::make_shared<WebRequest>(Token{}, std::move(url), "POST", std::move(body), false);
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    return std::make_shared<WebRequest>(Token{}, std::move(url), "GET", std::nullopt, true);
}

WebRequest::WebRequest(Token, std::string url, std::string method, std::optional<std::string> body,
                       bool texture)
    : url_(std::move(url)), method_(std::move(method)), body_(std::move(body)), texture_(texture) {
    KX_ASSERT_MAIN_THREAD();
}

WebRequest::~WebRequest() {
    KX_ASSERT_MAIN_THREAD();
    if (sent_ && !isDone()) WebTransport::Abort(transfer_);
}

// The transfer works on copies made at sending, so a later change would have no effect. The
// argument begins the message, as in "The time-out must be set before the request is sent".
void WebRequest::RequireUnsent(const char* what) const {
    if (sent_)
        throw Base::InvalidOperationException(std::string(what) + " must be set before the request is sent");
}

void WebRequest::SetTimeout(int32_t seconds) {
    RequireUnsent("The time-out");
    if (seconds < 0) throw Base::ArgumentOutOfRangeException("The time-out must not be negative");
    timeout_ = seconds;
}

void WebRequest::SetStallTimeout(int32_t seconds) {
    RequireUnsent("The stall time-out");
    if (seconds < 0) throw Base::ArgumentOutOfRangeException("The stall time-out must not be negative");
    stallTimeout_ = seconds;
}

void WebRequest::SetMaxResponseBytes(uint64_t bytes) {
    RequireUnsent("The response size limit");
    maxResponseBytes_ = bytes;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireUnsent("A request header");
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
        throw Base::ArgumentException("Invalid request header name: \"" + name + "\"");
    // CR or LF would end the header line and start another, and NUL would cut it short as a C
    // string. The explicit length 3 is what gets the NUL into the search set.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw Base::ArgumentException("Invalid value for request header \"" + name + "\"");
    // A match keeps its place and first spelling: "X-Id" set to 1 and then "x-id" set to 2 leaves
    // one header, "X-Id" with 2.
    auto same = [&](const auto& header) { return SameName(header.first, name); };
    if (auto found = std::find_if(headers_.begin(), headers_.end(), same); found != headers_.end())
        found->second = value;
    else
        headers_.emplace_back(name, value);
}

// An empty optional means the header was never set, which differs from one set to an empty value.
std::optional<std::string> WebRequest::GetRequestHeader(const std::string& name) const {
    for (const auto& [key, value] : headers_)
        if (SameName(key, name)) return value;
    return std::nullopt;
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    KX_ASSERT_MAIN_THREAD();
    if (sent_) throw Base::InvalidOperationException("The request has already been sent");
    sent_ = true;
    auto operation = std::make_shared<WebRequestAsyncOperation>(shared_from_this());
    operation_ = operation;

    // The worker must never own the request: its last release has to happen on the main thread.
    std::weak_ptr<WebRequest> self = weak_from_this();
    const bool texture = texture_;
    WebTransfer transfer;
    transfer.url = url_;
    transfer.method = method_;
    transfer.headers = headers_;
    transfer.body = body_;
    transfer.timeoutSeconds = timeout_;
    transfer.stallSeconds = stallTimeout_;
    transfer.maxBytes = maxResponseBytes_;
    transfer_ = WebTransport::Start(
        std::move(transfer),
        [self, texture](WebTransferOutcome outcome) {
            Delivery delivery{std::move(outcome), nullptr, std::nullopt};
            const auto& answer = delivery.outcome;
            if (texture && answer.status == WebTransferOutcome::Status::Answered &&
                answer.responseCode < 400) {
                auto decoded = std::make_shared<Texture2D>(0, 0);
                std::string reason;
                if (decoded->LoadImage(answer.data, &reason))
                    delivery.texture = std::move(decoded);
                else
                    delivery.decodeError = std::move(reason);
            }
            MainThread::Post([self, delivery = std::move(delivery)]() mutable {
                if (auto request = self.lock()) request->Finish(std::move(delivery));
            });
        });
    return operation;
}

void WebRequest::Abort() {
    KX_ASSERT_MAIN_THREAD();
    if (!sent_ || isDone() || aborted_) return;
    aborted_ = true;
    WebTransport::Abort(transfer_);
}

void WebRequest::Finish(Delivery delivery) {
    if (isDone()) return;
    WebTransferOutcome& outcome = delivery.outcome;
    if (aborted_) {
        outcome = WebTransferOutcome{WebTransferOutcome::Status::Aborted, 0, "Request aborted", {}};
        delivery.texture = nullptr;
    }

    responseCode_ = outcome.responseCode;
    downloadHandler_.data_ = std::move(outcome.data);
    switch (outcome.status) {
    case WebTransferOutcome::Status::Aborted:
    case WebTransferOutcome::Status::Failed:
    case WebTransferOutcome::Status::Refused:
    case WebTransferOutcome::Status::TimedOut:
        result_ = WebRequestResult::ConnectionError;
        error_ = std::move(outcome.error);
        break;
    case WebTransferOutcome::Status::Answered:
        if (responseCode_ >= 400) {
            result_ = WebRequestResult::ProtocolError;
            error_ = "HTTP/1.1 " + std::to_string(responseCode_) + " " + ReasonPhrase(responseCode_);
        } else if (delivery.decodeError) {
            result_ = WebRequestResult::DataProcessingError;
            error_ = "Failed to decode the image: " + *delivery.decodeError;
        } else {
            result_ = WebRequestResult::Success;
            downloadHandler_.texture_ = std::move(delivery.texture);
        }
        break;
    }

    if (auto operation = operation_.lock()) operation->Complete();
}

} // namespace Engine
