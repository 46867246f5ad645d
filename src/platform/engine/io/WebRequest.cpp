#include "platform/engine/io/WebRequest.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/io/WebTransport.h"

namespace Engine {

namespace {

const char* ReasonPhrase(int64_t code) {
    switch (code) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 425:
        return "Too Early";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return "Unknown Error";
    }
}

bool IsTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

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
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw Base::ArgumentException("Invalid value for request header \"" + name + "\"");
    auto same = [&](const auto& header) { return SameName(header.first, name); };
    if (auto found = std::find_if(headers_.begin(), headers_.end(), same); found != headers_.end())
        found->second = value;
    else
        headers_.emplace_back(name, value);
}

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
    transfer_ = WebTransport::Start(
        WebTransfer{url_, method_, headers_, body_, timeout_, stallTimeout_, maxResponseBytes_},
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
