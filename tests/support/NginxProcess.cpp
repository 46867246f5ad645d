/*
 * Runs a real nginx as a child process for tests and reads back what it answered. The constructor
 * picks a free loopback port, writes a configuration into the object's own folder, forks and polls
 * until the port accepts a connection; only then does pid_ hold the child. Stop and the destructor
 * rely on pid_ to know whether there is a process to end, while Url uses port_ and Requests parses
 * the access log in the format the configuration set.
 */
#include "support/NginxProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace KXTest {

namespace {

bool Accepts(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return connected;
}

} // namespace

int FreeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, which lets the kernel choose a free one; getsockname then
    // writes the choice back into address.
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(sock);
        throw std::runtime_error("no free loopback port");
    }
    close(sock);
    return ntohs(address.sin_port);
}

std::optional<std::string> NginxProcess::Program() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(path, X_OK) == 0) return path;
    return std::nullopt;
}

NginxProcess::NginxProcess(const std::filesystem::path& content, NginxOptions options) {
    const auto program = Program();
    if (!program) throw std::runtime_error("nginx is not installed");
    const auto& prefix = folder_.path();
    // pid_ stays at -1 until a child accepts connections, so it doubles as the loop's success
    // flag. Each of the up to five attempts takes a new port and rewrites the configuration to
    // match.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = FreeLoopbackPort();
        // One process, in the foreground, all its files in our folder: no user switch, nothing global.
        std::ofstream(prefix / "nginx.conf")
            << "daemon off;\nmaster_process off;\npid " << (prefix / "nginx.pid").string() << ";\n"
            << "error_log " << (prefix / "error.log").string() << ";\nevents {}\nhttp {\n"
            << "  log_format kx '$uri $status \"$http_range\"';\n"
            << "  access_log " << (prefix / "access.log").string() << " kx;\n"
            << "  limit_rate " << options.limitRate << ";\n"
            << "  limit_rate_after " << options.limitRateAfter << ";\n"
            << (options.gzipEverything ? "  gzip on;\n  gzip_types *;\n  gzip_min_length 1;\n" : "")
            << "  client_body_temp_path " << (prefix / "body").string() << ";\n"
            << "  proxy_temp_path " << (prefix / "proxy").string() << ";\n"
            << "  fastcgi_temp_path " << (prefix / "fastcgi").string() << ";\n"
            << "  uwsgi_temp_path " << (prefix / "uwsgi").string() << ";\n"
            << "  scgi_temp_path " << (prefix / "scgi").string() << ";\n"
            << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
            << "    location /content/ { alias " << std::filesystem::absolute(content).string() << "/; }\n"
            << "  }\n}\n";
        std::vector<std::string> argv = {*program, "-p", prefix.string(), "-c", (prefix / "nginx.conf").string(),
                                         "-e", (prefix / "error.log").string()};
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        // execv needs a null-terminated array. The pointers refer to the strings in argv, and all
        // of it is built before the fork so the child has nothing to allocate.
        raw.push_back(nullptr);
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("fork failed");
        if (child == 0) {
            // This survives execv, so nginx gets SIGTERM if its parent dies without running the
            // destructor.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execv(raw[0], raw.data());
            // Reached only when execv fails. _exit skips the exit handlers and stream flushing
            // inherited from the test process, and the parent sees an early exit.
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            int status = 0;
            // Checked before the port, so a child already dead is not taken for running because
            // another process accepts there.
            if (waitpid(child, &status, WNOHANG) == child) break; // the port was taken meanwhile: again
            if (Accepts(port_)) {
                pid_ = child;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // The destructor does not run when a constructor throws, so the child is killed
                // and reaped here.
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                throw std::runtime_error("nginx did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pid_ <= 0) throw std::runtime_error("nginx did not start; see " + (prefix / "error.log").string());
}

NginxProcess::~NginxProcess() {
    Stop();
}

void NginxProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Makes a second call, such as the destructor's after an early Stop, return without signalling
    // a process id already reaped.
    pid_ = -1;
}

std::vector<NginxProcess::Logged> NginxProcess::Requests() const {
    std::vector<Logged> requests;
    std::ifstream in(folder_.path() / "access.log");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Logged logged;
        fields >> logged.path >> logged.status;
        const auto quote = line.find('"');
        // For /content/a.bin 206 "bytes=0-99" the quotes are at 19 and 30, so the 10 characters
        // from 20 are kept: bytes=0-99.
        if (quote != std::string::npos) logged.range = line.substr(quote + 1, line.rfind('"') - quote - 1);
        requests.push_back(logged);
    }
    return requests;
}

std::string NginxProcess::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

} // namespace KXTest
