#include "support/NginxProcess.h"

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace KXTest {

namespace {

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Answers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

} // namespace

std::optional<std::filesystem::path> NginxProcess::Program() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"})
        if (access(candidate, X_OK) == 0) return std::filesystem::path(candidate);
    return std::nullopt;
}

NginxProcess::NginxProcess(std::filesystem::path root, NginxOptions options) {
    const auto program = Program();
    if (!program) throw std::runtime_error("nginx is not installed");
    const auto& dir = folder_.path();
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        port_ = FreePort();
        std::ofstream config(dir / "nginx.conf", std::ios::trunc);
        config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
               << "pid " << (dir / "nginx.pid").string() << ";\n"
               << "error_log " << (dir / "error.log").string() << " warn;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n"
               << "  log_format kx '$uri $status \"$http_range\"';\n"
               << "  access_log " << (dir / "access.log").string() << " kx;\n";
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            config << "  " << temp << "_temp_path " << (dir / temp).string() << ";\n";
        config << "  types { application/octet-stream bundle; text/plain version; }\n"
               << "  default_type application/octet-stream;\n";
        if (options.limitRate) config << "  limit_rate " << options.limitRate << ";\n";
        if (options.limitRateAfter) config << "  limit_rate_after " << options.limitRateAfter << ";\n";
        config << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root "
               << std::filesystem::absolute(root).string() << ";\n  }\n}\n";
        config.close();

        const std::string programText = program->string(), prefix = dir.string() + "/",
                          configText = (dir / "nginx.conf").string(), errors = (dir / "error.log").string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            execl(programText.c_str(), programText.c_str(), "-p", prefix.c_str(), "-c", configText.c_str(),
                  "-e", errors.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!Answers(port_)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1; // the port was taken meanwhile: try another
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("nginx did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (pid_ < 0) throw std::runtime_error("nginx did not start");
}

NginxProcess::~NginxProcess() {
    Stop();
}

void NginxProcess::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string NginxProcess::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<NginxProcess::Logged> NginxProcess::Requests() const {
    std::vector<Logged> requests;
    std::ifstream in(folder_.path() / "access.log");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Logged logged;
        fields >> logged.path >> logged.status;
        const auto quote = line.find('"');
        if (quote != std::string::npos) logged.range = line.substr(quote + 1, line.rfind('"') - quote - 1);
        requests.push_back(logged);
    }
    return requests;
}

} // namespace KXTest
