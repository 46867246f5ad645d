#pragma once
// The development content server: the lookup endpoint answers with a `CDN` record, a content folder is
// served as static files under "/content", and crash reports POSTed to "/crash" are kept one JSON
// object per line, once per `reportId`: a client that timed out sends the same report again, and the copy
// is answered as taken but not kept. Every request is logged on standard output.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "launcher/CDN.h"

class CrashSymbolizer;
class LenientServer;
class StaticFiles;
namespace httplib {
struct Request;
struct Response;
class ContentReader;
} // namespace httplib

struct CdnSettings {
    std::string host = "127.0.0.1";
    // 0: any free port.
    int port = 0;
    std::string lookupPath = "/getcdn";
    std::optional<std::filesystem::path> content;
    std::filesystem::path crashLog = "crash-reports.jsonl";
    // Crash reports are answered only this long after they were kept: a server slower than the client.
    std::chrono::milliseconds crashDelay{0};
    // A symbol store: native crash reports are kept with their frames named from it.
    std::optional<std::filesystem::path> symbols;
    // Roots and report address left absent point at this server's own "/content" and "/crash".
    CDN answer;
};

class CdnServer {
public:
    // Crash reports larger than this are refused with 413, however they are sent.
    static constexpr std::size_t MaximumReportBytes = 1 << 20;
    // A `reportId` longer than this is refused with 400.
    static constexpr std::size_t MaximumReportIdBytes = 64;

    explicit CdnServer(CdnSettings settings);
    ~CdnServer();
    CdnServer(const CdnServer&) = delete;
    CdnServer& operator=(const CdnServer&) = delete;

    // Binds the address; false (with a message on standard error) when it cannot.
    bool Bind();
    int port() const noexcept { return port_; }
    std::string Url(const std::string& path) const;
    // The lookup answer as sent.
    const CDN& answer() const noexcept { return settings_.answer; }

    // Serves until Stop (from any thread).
    bool Run();
    void Stop();

private:
    void Lookup(const httplib::Request& request, httplib::Response& response);
    void CrashReport(const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader);
    // Appends the report's line to the crash log, unless a report with its id is there already.
    void Keep(const std::string& line, const std::optional<std::string>& id, httplib::Response& response);
    void LogRequest(const httplib::Request& request, const httplib::Response& response);

    CdnSettings settings_;
    std::unique_ptr<LenientServer> server_;
    std::unique_ptr<StaticFiles> content_;
    std::unique_ptr<CrashSymbolizer> symbolizer_;
    int port_ = 0;
    std::mutex mutex_; // standard output and the crash log
    std::ofstream crashLog_;
    std::unordered_set<std::string> reportIds_; // of the reports in the crash log
};
