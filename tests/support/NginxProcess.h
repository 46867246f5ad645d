#pragma once
// nginx from the system, serving a folder under "/content/" on a free loopback port for the life of the
// object: the static server a studio puts in front of its CDN, to hold our own server and client to.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "support/TempDir.h"

namespace KXTest {

class NginxProcess {
public:
    // None when nginx is not installed; throws when it is but does not start.
    static std::optional<std::string> Program();

    explicit NginxProcess(const std::filesystem::path& content);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    std::string Url(std::string_view path) const;
    int port() const { return port_; }

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A port nothing listens on now (bound and released by the kernel's choice).
int FreeLoopbackPort();

} // namespace KXTest
