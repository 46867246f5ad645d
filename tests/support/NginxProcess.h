#pragma once
// nginx from the system, serving a folder under "/content/" on a free loopback port for the life of the
// object: the static server a studio puts in front of its CDN, to hold our own server and client to.
// Its answers may be slowed, it can be stopped early (a server gone), and its access log is read back.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace KXTest {

struct NginxOptions {
    // Bytes per second for each answer once `limitRateAfter` bytes of it are sent; 0: unlimited.
    std::size_t limitRate = 0;
    std::size_t limitRateAfter = 0;
    // Compresses every answer of every type to a client that accepts gzip, as a CDN edge may.
    bool gzipEverything = false;
};

class NginxProcess {
public:
    // None when nginx is not installed; throws when it is but does not start.
    static std::optional<std::string> Program();

    explicit NginxProcess(const std::filesystem::path& content, NginxOptions options = {});
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    std::string Url(std::string_view path) const;
    int port() const { return port_; }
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

// A port nothing listens on now (bound and released by the kernel's choice).
int FreeLoopbackPort();

} // namespace KXTest
