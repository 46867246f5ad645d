#pragma once
// An HTTP server on 127.0.0.1 (a port the OS picks) that gives the answers and faults a test chooses, and
// records every request it receives. It runs from construction to destruction; the destructor releases
// delayed and stalled answers first, so it never hangs a test.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace KXTest {

enum class Fault {
    None,
    CutBody,        // declares the whole body's length, sends `sentBytes` of it, then closes the connection
    DropConnection, // closes the connection without answering
    Stall,          // never answers (until the server stops)
    Endless,        // sends `body` again and again, chunked, until the client hangs up or the server stops
};

struct Answer {
    int status = 200;
    std::string body{};
    // A "Content-Type" here replaces the default "text/plain".
    std::vector<std::pair<std::string, std::string>> headers{};
    std::chrono::milliseconds delay{0};
    Fault fault = Fault::None;
    std::size_t sentBytes = 0;
};

struct RecordedRequest {
    std::string method;
    std::string path; // without the query
    std::multimap<std::string, std::string> query;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};

    // The first header of that name, ignoring case.
    std::optional<std::string> Header(std::string_view name) const;
};

class LocalHttpServer {
public:
    using Responder = std::function<Answer(const RecordedRequest&)>;

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(std::string_view path) const;

    // Answers every method on exactly this path (the query is not part of it); a later call replaces it.
    void On(const std::string& path, Answer answer);
    void On(const std::string& path, Responder responder);
    // Serves the files under `folder` at `prefix` ("/cdn" serves folder/a.txt as /cdn/a.txt), with ranges.
    void ServeFolder(const std::string& prefix, const std::filesystem::path& folder);

    std::vector<RecordedRequest> Requests() const;
    std::size_t RequestCount() const;
    // Waits until at least `count` requests have arrived; false if `timeout` passes first.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Impl;

    Responder RouteOf(const std::string& path);
    Answer Respond(const RecordedRequest& request, const Responder& route);
    std::optional<Answer> StaticFile(const std::string& path) const;
    // False when the server began stopping before `delay` was over.
    bool Sleep(std::chrono::milliseconds delay);
    void WaitUntilStopped();

    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Responder> routes_;
    std::vector<std::pair<std::string, std::filesystem::path>> folders_;
    std::vector<RecordedRequest> requests_;
};

} // namespace KXTest
