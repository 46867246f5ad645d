/*
 * Runs a cpp-httplib server on a thread of its own and answers each request from the routes a test
 * set, then from the served folders, then with a 404. One handler records the request, wakes any
 * waiting test, and only then works out the answer and applies its delay and fault. Routes,
 * folders, recorded requests and the stopping flag are shared between the test and the server's
 * worker threads under one mutex. One condition variable announces both new requests and the stop,
 * so every wait on it checks its own condition.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>

#include <httplib.h>

namespace KXTest {

namespace {

const std::map<std::string, std::string> kMimeTypes = {
    {".txt", "text/plain"},
    {".json", "application/json"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".html", "text/html"},
    {".bin", "application/octet-stream"},
};

// The lookup is case-sensitive and includes the dot: ".png" is found, while ".PNG" gets the
// octet-stream default.
std::string MimeType(const std::filesystem::path& file) {
    auto found = kMimeTypes.find(file.extension().string());
    return found == kMimeTypes.end() ? "application/octet-stream" : found->second;
}

// Compares whole path components, so "a/../b" is refused although it stays inside, and "a..b"
// passes.
bool ClimbsOut(const std::filesystem::path& relative) {
    for (const auto& part : relative)
        if (part == "..") return true;
    return false;
}

// cpp-httplib does not hand the connection to a handler, so a dropped connection finds its own socket:
// the one whose local port is the server's and whose peer port is the client's.
int ServerSocket(int localPort, int remotePort) {
    // With an error code, a folder that cannot be opened gives an empty loop and the result -1
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = 0;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t size = sizeof local;
        // Files and pipes are open descriptors too; getsockname fails on them, which filters them
        // out.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
            continue;
        size = sizeof peer;
        // The listening socket has the same local port but no peer, so it is passed over here.
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        // A client in this same process has the mirrored pair. With server port 8080 and client
        // port 50000, only the server's end has local 8080 and peer 50000.
        if (ntohs(local.sin_port) == localPort && ntohs(peer.sin_port) == remotePort) return fd;
    }
    return -1;
}

void Drop(const httplib::Request& request) {
    int fd = ServerSocket(request.local_port, request.remote_port);
    // Shut down, not closed: httplib still owns the descriptor and closes it itself. Closing it
    // here could let its number be reused before that.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

} // namespace

struct LocalHttpServer::Impl {
    httplib::Server server;
};

std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
    return std::nullopt;
}

LocalHttpServer::LocalHttpServer() : impl_(std::make_unique<Impl>()) {
    // A client that hangs up mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);

    auto& server = impl_->server;
    server.set_read_timeout(std::chrono::seconds(2));
    server.set_write_timeout(std::chrono::seconds(2));
    // One request per connection: a connection kept open would hold up the destructor.
    server.set_keep_alive_max_count(1);
    server.set_tcp_nodelay(true);

    // Runs on httplib's worker threads, several at a time. Recording comes before answering, so
    // WaitForRequests also sees requests that are then delayed, stalled or dropped.
    auto handle = [this](const httplib::Request& request, httplib::Response& response) {
        // Answered by the route as it was when the request came: a test that sees the request and then
        // changes the route changes the next request's answer, not this one's.
        const Responder route = RouteOf(request.path);
        RecordedRequest recorded{request.method, request.path, {}, {}, request.body};
        for (const auto& [key, value] : request.params)
            recorded.query.emplace(key, value);
        for (const auto& [key, value] : request.headers)
            recorded.headers.emplace_back(key, value);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(recorded);
        }
        changed_.notify_all();

        Answer answer = Respond(recorded, route);
        // Sleep returns false when the server stops during the delay; the connection is then
        // dropped instead of answered late.
        if (answer.delay.count() > 0 && !Sleep(answer.delay)) answer.fault = Fault::DropConnection;
        // A stalled request holds its worker until the destructor begins, then falls into the drop
        // below, so the client never gets an answer.
        if (answer.fault == Fault::Stall) WaitUntilStopped();
        if (answer.fault == Fault::Stall || answer.fault == Fault::DropConnection) {
            Drop(request);
            return;
        }

        std::string contentType = "text/plain";
        // Left unset, a 200 becomes a 206 when the request asks for a range.
        if (answer.status != 200) response.status = answer.status;
        // Content-Type is held back from the other headers because the content setters below write
        // it themselves.
        for (const auto& [key, value] : answer.headers) {
            if (strcasecmp(key.c_str(), "Content-Type") == 0)
                contentType = value;
            else
                response.set_header(key, value);
        }
        if (answer.fault == Fault::CutBody) {
            // The provider runs after this handler has returned and `answer` is gone, so it shares
            // ownership of the body. With a body of 100 bytes and sentBytes 40, the client is told
            // 100 and gets 40; returning false makes httplib give up the connection.
            auto body = std::make_shared<std::string>(std::move(answer.body));
            std::size_t sent = std::min(answer.sentBytes, body->size());
            response.set_content_provider(body->size(), contentType,
                                          [body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              if (sent > 0) sink.write(body->data(), sent);
                                              return false;
                                          });
            return;
        }
        if (answer.fault == Fault::Endless) {
            // An empty body is replaced by 64 KiB of spaces, so that each round has something to
            // send.
            auto body = std::make_shared<std::string>(answer.body.empty() ? std::string(64 * 1024, ' ')
                                                                          : std::move(answer.body));
            response.set_chunked_content_provider(contentType,
                                                  [this, body](std::size_t, httplib::DataSink& sink) {
                                                      {
                                                          // The lock covers only the flag: a write blocked by
                                                          // a slow client must not hold up other requests or
                                                          // the destructor.
                                                          std::lock_guard lock(mutex_);
                                                          if (stopping_) return false;
                                                      }
                                                      return sink.write(body->data(), body->size());
                                                  });
            return;
        }
        response.set_content(answer.body, contentType);
    };
    const std::string any = ".*";
    server.Get(any, handle);
    server.Post(any, handle);
    server.Put(any, handle);
    server.Patch(any, handle);
    server.Delete(any, handle);
    server.Options(any, handle);

    // Binding happens here, before the thread starts, so the port is known when the constructor
    // returns and a failure can throw with no thread to join.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the local HTTP server cannot bind a port");
    // Lets the loop below end if listening returns without ever having run. It is shared because
    // the thread outlives this local variable.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([&server, ended] {
        server.listen_after_bind();
        ended->store(true);
    });
    // A stop before the accept loop runs would be missed, and the destructor would wait forever.
    while (!server.is_running() && !ended->load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The order matters: waiting handlers must be released before the join, since the listening thread
// waits for its workers. Setting the flag under the mutex keeps a handler that is just about to
// wait from missing the wake-up.
LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    impl_->server.stop();
    thread_.join();
}

std::string LocalHttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LocalHttpServer::On(const std::string& path, Answer answer) {
    // Each request gets its own copy, so the handler can move the body out or change the fault
    // without touching the stored answer.
    On(path, [answer = std::move(answer)](const RecordedRequest&) { return answer; });
}

void LocalHttpServer::On(const std::string& path, Responder responder) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(responder);
}

void LocalHttpServer::ServeFolder(const std::string& prefix, const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    folders_.emplace_back(prefix, folder);
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LocalHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// Counts from construction, not from this call: after 3 requests, waiting for the next one takes a
// `count` of 4. Returns at once if enough have arrived.
bool LocalHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

LocalHttpServer::Responder LocalHttpServer::RouteOf(const std::string& path) {
    std::lock_guard lock(mutex_);
    const auto route = routes_.find(path);
    // An empty Responder means no route, which sends Respond on to the folders.
    return route != routes_.end() ? route->second : Responder{};
}

Answer LocalHttpServer::Respond(const RecordedRequest& request, const Responder& route) {
    // Called without the mutex held, so a responder may itself call On or Requests. Responders can
    // run on several threads at once.
    if (route) return route(request);
    if (auto file = StaticFile(request.path)) return *file;
    return Answer{.status = 404, .body = "Not Found"};
}

std::optional<Answer> LocalHttpServer::StaticFile(const std::string& path) const {
    // Works on a copy so that no file is read under the mutex. Folders are tried in the order they
    // were added, and one that lacks the file passes the request to the next.
    std::vector<std::pair<std::string, std::filesystem::path>> folders;
    {
        std::lock_guard lock(mutex_);
        folders = folders_;
    }
    for (const auto& [prefix, folder] : folders) {
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        // For prefix "/cdn", "/cdn/a.txt" leaves "/a.txt". The leading slash has to go, because
        // joining an absolute path to `folder` would discard `folder`.
        std::filesystem::path relative = std::filesystem::path(path.substr(prefix.size())).relative_path();
        if (relative.empty() || ClimbsOut(relative)) continue;
        std::filesystem::path file = folder / relative;
        if (!std::filesystem::is_regular_file(file)) continue;
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // The status stays 200, which the handler leaves unset, so httplib can answer a range
        // request with 206.
        return Answer{.body = content.str(), .headers = {{"Content-Type", MimeType(file)}}};
    }
    return std::nullopt;
}

bool LocalHttpServer::Sleep(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    // The wait yields true only if stopping began, hence the negation. A wake-up for a new request
    // does not cut the delay short.
    return !changed_.wait_for(lock, delay, [&] { return stopping_; });
}

void LocalHttpServer::WaitUntilStopped() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_; });
}

} // namespace KXTest
