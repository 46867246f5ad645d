#pragma once
// nginx from Debian serving a folder on a free 127.0.0.1 port, as a studio would put it in front of its
// CDN: strong ETags, Range and If-Range answered as CDNs do. It runs in the foreground as one process
// with a generated configuration for the life of the object; its access log is read back.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace KXTest {

struct NginxOptions {
    // Bytes per second for each answer once `limitRateAfter` bytes are sent; 0: unlimited.
    std::size_t limitRate = 0;
    std::size_t limitRateAfter = 0;
};

class NginxProcess {
public:
    // The nginx program, or nothing when it is not installed (./kx deps installs it).
    static std::optional<std::filesystem::path> Program();

    NginxProcess(std::filesystem::path root, NginxOptions options = {});
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(std::string_view path = "") const;
    // Ends the server at once, with its connections.
    void Stop();

    struct Logged {
        std::string path;
        int status = 0;
        std::string range;
    };
    // Every answered request, in order.
    std::vector<Logged> Requests() const;

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace KXTest
