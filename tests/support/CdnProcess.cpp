/*
 * Starts kx-cdn as a child process, learns its port and reads back its requests. The constructor
 * forks, sends the child's standard output to a log in folder_, and returns once the port file
 * holds a number. Requests and WaitForRequests reread that log from disk, so they need no channel
 * to the server. The destructor ends the child and waits for it.
 */
#include "support/CdnProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace KXTest {

// Throws if the program is missing, ends early or gives no port within 10 s. The parent-death
// signal follows the thread that forks, so construct this on a thread that outlives the server.
CdnProcess::CdnProcess(std::vector<std::string> arguments) {
    const std::string program = KX_BINARY_DIR "/bin/kx-cdn";
    if (access(program.c_str(), X_OK) != 0) throw std::runtime_error(program + " is not built");
    const auto portFile = folder_.path() / "port";
    const auto logFile = folder_.path() / "requests.log";
    // Port 0 lets the system pick a free port; the server reports its choice through the port
    // file.
    std::vector<std::string> argv = {program,
                                     "--port",
                                     "0",
                                     "--port-file",
                                     portFile.string(),
                                     "--crash-log",
                                     (folder_.path() / "crash.jsonl").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    // Everything the child needs is made before the fork: it may only make plain system calls.
    std::vector<char*> raw;
    // These pointers lead into the strings of argv, so argv must not change from here until execv.
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string logPath = logFile.string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The server must not outlive a test program that dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) dup2(log, STDOUT_FILENO);
        execv(raw[0], raw.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the test program.
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0) {
        std::ifstream in(portFile);
        // While the file is absent or empty the read fails and port_ stays 0, so the loop goes on.
        if (in >> port_) break;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("kx-cdn ended before it listened");
        }
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("kx-cdn did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

CdnProcess::~CdnProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it is gone before folder_ is destroyed, which happens
    // after this body.
    waitpid(pid_, &status, 0);
}

std::string CdnProcess::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> CdnProcess::Requests() const {
    std::vector<std::string> requests;
    std::ifstream in(folder_.path() / "requests.log");
    std::string line;
    while (std::getline(in, line)) {
        // "GET /a -> 200" gives "GET /a"; lines without an arrow are not requests and are skipped.
        const auto arrow = line.find(" -> ");
        if (arrow != std::string::npos) requests.push_back(line.substr(0, arrow));
    }
    return requests;
}

bool CdnProcess::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counts the whole log again on each round. A count of 0 succeeds at once, even with no
    // timeout.
    while (Requests().size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace KXTest
