/*
 * Serves the lookup record, the content folder and the crash-report sink over HTTP. Bind must
 * succeed before Run: it takes the port, completes the lookup answer with the server's own
 * addresses, reads back the ids of kept reports, opens the crash log and registers the routes. A
 * crash report then goes through ReceiveReport, ParseReport and ReadReportId, and the first
 * refusal ends the request; what passes may get its frames named and goes to Keep. Handlers run on
 * the HTTP library's worker threads, so one mutex covers the crash log, the set of ids and
 * standard output.
 */
#include "CdnServer.h"

#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "CrashSymbolizer.h"
#include "LenientServer.h"
#include "StaticFiles.h"

#include "platform/base/Errors.h"
#include "platform/json/Json.h"

namespace {

// One SO_REUSEADDR, for quick restarts; never SO_REUSEPORT, which would let a second server share a
// port that another one holds and split its connections.
void ExclusivePort(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void Refuse(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain");
}

// The limit holds for the bytes received, however they are framed (length, chunks, a form). False when
// the report is larger.
bool ReceiveReport(const httplib::Request& request, const httplib::ContentReader& reader, std::string& body) {
    bool tooLarge = false;
    auto receive = [&](const char* data, std::size_t length) {
        // Checked before the append, so `body` never grows past the limit: exactly 1048576 bytes
        // pass, one more sets the flag. Returning false tells the reader to stop instead of taking
        // in the rest.
        if (body.size() + length > CdnServer::MaximumReportBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, length);
        return true;
    };
    // For a form, the contents of its parts run together into one body under the one limit; the
    // part headers are accepted and dropped.
    if (request.is_multipart_form_data())
        reader([](const httplib::MultipartFormData&) { return true; }, receive);
    else
        reader(receive);
    return !tooLarge;
}

// A JSON object, or absent once the answer says why not.
std::optional<Json::Value> ParseReport(const std::string& body, httplib::Response& response) {
    Json::Value report;
    try {
        report = Json::ToValue(Json::Parse(body).Root());
    } catch (const Base::FormatException& e) {
        Refuse(response, 400, std::string(e.what()) + "\n");
        return std::nullopt;
    }
    if (!report.is_object()) {
        Refuse(response, 400, "a crash report must be a JSON object\n");
        return std::nullopt;
    }
    return report;
}

// False once the answer says why the report's id is refused; a report without one is kept as it is.
bool ReadReportId(const Json::Value& report, std::optional<std::string>& id, httplib::Response& response) {
    const auto member = report.find("reportId");
    if (member == report.end()) return true;
    // The type is tested first because get<std::string>() throws on any other type. A null or a
    // number is thus refused. The length is counted in bytes: 64 pass, 65 do not.
    if (!member->is_string() || member->get<std::string>().size() > CdnServer::MaximumReportIdBytes) {
        Refuse(response, 400,
               "reportId must be a text of at most " + std::to_string(CdnServer::MaximumReportIdBytes) +
                   " bytes\n");
        return false;
    }
    id = member->get<std::string>();
    return true;
}

} // namespace

CdnServer::CdnServer(CdnSettings settings)
    : settings_(std::move(settings)), server_(std::make_unique<LenientServer>()) {
    server_->set_socket_options(ExclusivePort);
}

// Defined here, where the types held by the unique_ptr members are complete; the header only
// declares them.
CdnServer::~CdnServer() = default;

std::string CdnServer::Url(const std::string& path) const {
    // A colon in the host marks an IPv6 address, which a URL needs in brackets: ::1 becomes [::1],
    // so its colons stay apart from the one before the port. port_ is 0 until Bind has set it.
    const bool v6 = settings_.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + settings_.host + "]" : settings_.host) + ":" + std::to_string(port_) +
           path;
}

bool CdnServer::Bind() {
    // With port 0 the system picks a free port and port_ holds that pick; a failure gives -1 on
    // either path.
    port_ = settings_.port == 0
                ? server_->bind_to_any_port(settings_.host)
                : (server_->bind_to_port(settings_.host, settings_.port) ? settings_.port : -1);
    if (port_ <= 0) {
        std::cerr << "kx-cdn: cannot listen on " << settings_.host << ":" << settings_.port << "\n";
        return false;
    }
    auto& answer = settings_.answer;
    // Needs port_, so it comes after binding. `gray` falls back to the `cdn` settled just before
    // it, whether that one was given or is this server's own.
    if (!answer.cdn) answer.cdn = Url("/content");
    if (!answer.gray) answer.gray = answer.cdn;
    if (!answer.bug_report_endpoint) answer.bug_report_endpoint = Url("/crash");

    // The reports kept by an earlier run count too: a client may still be retrying one of them.
    {
        // A log that does not exist yet leaves the stream failed and the loop unentered, so the
        // set starts empty.
        std::ifstream kept(settings_.crashLog, std::ios::binary);
        for (std::string line; std::getline(kept, line);) {
            try {
                const Json::Node* id = Json::Parse(line).Root().Find("reportId");
                if (id && id->IsString()) reportIds_.emplace(id->String());
            } catch (const Base::FormatException&) {
                continue; // a damaged line names no report
            }
        }
    }
    crashLog_.open(settings_.crashLog, std::ios::app | std::ios::binary);
    if (!crashLog_) {
        std::cerr << "kx-cdn: cannot open the crash log " << settings_.crashLog << "\n";
        return false;
    }
    if (settings_.content) {
        if (!std::filesystem::is_directory(*settings_.content)) {
            std::cerr << "kx-cdn: the content folder " << *settings_.content << " does not exist\n";
            return false;
        }
        content_ = std::make_unique<StaticFiles>(*settings_.content, "/content");
        server_->Get("/content/.*", [this](const httplib::Request& q, httplib::Response& r) { content_->Serve(q, r); });
    }
    // Stays null without a store, and CrashReport then keeps native reports as they came.
    if (settings_.symbols) symbolizer_ = std::make_unique<CrashSymbolizer>(*settings_.symbols);
    server_->Get(settings_.lookupPath,
                 [this](const httplib::Request& q, httplib::Response& r) { Lookup(q, r); });
    server_->Post("/crash", [this](const httplib::Request& q, httplib::Response& r,
                                   const httplib::ContentReader& reader) { CrashReport(q, r, reader); });
    server_->set_logger([this](const httplib::Request& q, const httplib::Response& r) { LogRequest(q, r); });
    return true;
}

bool CdnServer::Run() {
    return server_->listen_after_bind();
}

void CdnServer::Stop() {
    server_->stop();
}

// Reads the answer without the lock, which holds as long as nothing changes it after Bind.
void CdnServer::Lookup(const httplib::Request&, httplib::Response& response) {
    response.set_content(Json::Serialize(settings_.answer), "application/json");
}

void CdnServer::CrashReport(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
    std::string body;
    if (!ReceiveReport(request, reader, body)) {
        Refuse(response, 413, "a crash report is at most " + std::to_string(MaximumReportBytes) + " bytes\n");
        return;
    }
    auto report = ParseReport(body, response);
    if (!report) return;
    std::optional<std::string> id;
    if (!ReadReportId(*report, id, response)) return;
    // Only the JSON value true counts, not 1 or "true". The naming runs before Keep and so outside
    // the lock: other requests need not wait for it.
    if (const auto native = report->find("nativeCrash");
        symbolizer_ && native != report->end() && native->is_boolean() && native->get<bool>())
        symbolizer_->Name(*report);
    // Written again compactly, so one report is always one line.
    Keep(Json::Write(*report), id, response);
    // Keep has let go of the lock by now, so the sleep holds up this request alone. Copies are
    // delayed too, refusals are not.
    if (settings_.crashDelay.count() > 0) std::this_thread::sleep_for(settings_.crashDelay);
}

void CdnServer::Keep(const std::string& line, const std::optional<std::string>& id,
                     httplib::Response& response) {
    // The search for the id, the write and the insert share one lock; otherwise two copies
    // arriving together could both be written.
    std::lock_guard lock(mutex_);
    if (id && reportIds_.contains(*id)) {
        response.status = 200; // a copy of one already kept
        return;
    }
    crashLog_ << line << '\n' << std::flush;
    // The flush comes first so that a failed write already shows in the stream's state here.
    response.status = crashLog_ ? 200 : 500;
    // Remembered only once written: after a 500, the client's retry must not pass for a copy.
    if (id && crashLog_) reportIds_.insert(*id);
}

void CdnServer::LogRequest(const httplib::Request& request, const httplib::Response& response) {
    std::lock_guard lock(mutex_);
    // A streamed answer has an empty body, so its size comes from the declared content length.
    std::cout << request.method << ' ' << request.target << " -> " << response.status << " ("
              << (response.body.empty() ? response.content_length_ : response.body.size()) << " bytes)" << std::endl;
}
