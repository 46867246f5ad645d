#pragma once
// A content server for PackSys tests: serves a folder over HTTP on 127.0.0.1 with strong ETags and
// correct Range / If-Range answers (bodies are sent chunked, so they are never re-sliced), and applies
// faults a test chooses per path. Counts concurrent downloads and every request.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace KXTest {

struct CdnFault {
    int status = 0;                                // answer this status instead of the file
    std::optional<size_t> cutAfter = std::nullopt; // send this many bytes, then close the connection
    bool stall = false;                            // send nothing until the server stops
    bool corrupt = false;                          // flip the first byte of the body
    bool gzip = false;                             // send the body gzipped, whatever the request accepts
    int times = -1;                                // how many requests it affects; -1: all
};

struct CdnRequest {
    std::string path;
    std::string range;
    std::string ifRange;
    int status = 0;
};

class TestCdn {
public:
    explicit TestCdn(std::filesystem::path folder);
    ~TestCdn();

    // "http://127.0.0.1:<port>"
    std::string Root() const;
    void SetFault(const std::string& path, CdnFault fault);
    // The ETag the file at `path` is served with from now on (as if it had changed on the server).
    void SetETag(const std::string& path, std::string etag);
    // The first `count` bundle answers wait until `count` of them are being sent at once (at most 5 s).
    void GatherFirst(size_t count);
    // The body of `path` stops after `bytes` until ReleaseHold().
    void HoldAfter(const std::string& path, size_t bytes);
    bool WaitUntilHeld(std::chrono::milliseconds timeout);
    void ReleaseHold();

    size_t MaxConcurrent() const;
    std::vector<CdnRequest> Requests() const;
    size_t RequestCount(const std::string& path) const;

private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    std::optional<CdnFault> TakeFault(const std::string& path);

    std::filesystem::path folder_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, CdnFault> faults_;
    std::map<std::string, std::string> etags_;
    std::vector<CdnRequest> requests_;
    size_t gatherCount_ = 0, gathered_ = 0;
    bool gatherOpen_ = false;
    std::string holdPath_;
    size_t holdBytes_ = 0;
    bool held_ = false, released_ = false;
    size_t concurrent_ = 0, maxConcurrent_ = 0;
};

} // namespace KXTest
