#pragma once
// A kx-cdn server of this build, run as its own process on a free loopback port for the life of the
// object. cpp-httplib's own server refuses the launcher's lookup target (it holds a second '?'); kx-cdn
// serves it, so the lookup is tested against the server the demo uses. The requests it logs are read back.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace KXTest {

class CdnProcess {
public:
    // `arguments` are added to the port, log and crash-log options this object chooses.
    explicit CdnProcess(std::vector<std::string> arguments = {});
    ~CdnProcess();
    CdnProcess(const CdnProcess&) = delete;
    CdnProcess& operator=(const CdnProcess&) = delete;

    std::string Url(std::string_view path) const;

    // "GET /path?query" for every request answered so far, in order.
    std::vector<std::string> Requests() const;
    // Waits until at least `count` requests were logged; false if `timeout` passes first.
    bool WaitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    const std::filesystem::path& folder() const { return folder_.path(); }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace KXTest
