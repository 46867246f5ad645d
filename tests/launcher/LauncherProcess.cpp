/*
 * Forks and executes the built launcher with its output sent to files in a temporary folder, then
 * follows it by process id. A positive pid_ means a child that has not been reaped. Wait polls for
 * its end, stores the exit code and sets pid_ to -1, after which Kill does nothing and Wait
 * returns the stored code. The destructor kills and reaps a child that is still there.
 */
#include "LauncherProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace KXTest {

LauncherProcess::LauncherProcess(std::vector<std::string> arguments) {
    const std::string program = KX_BINARY_DIR "/bin/kx-launcher";
    if (access(program.c_str(), X_OK) != 0) throw std::runtime_error(program + " is not built");
    arguments.insert(arguments.begin(), program);
    std::vector<char*> raw;
    for (auto& a : arguments)
        raw.push_back(a.data());
    // execv needs the list to end in a null pointer. The entries point into `arguments`, which
    // must not change from here on.
    raw.push_back(nullptr);
    // Paths are made before the fork, so the child need not allocate memory between fork and
    // execv.
    const std::string out = (folder_.path() / "stdout").string(), err = (folder_.path() / "stderr").string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Ends the launcher if the test dies without running the destructor.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o >= 0) dup2(o, STDOUT_FILENO);
        if (e >= 0) dup2(e, STDERR_FILENO);
        execv(raw[0], raw.data());
        _exit(127);
    }
}

LauncherProcess::~LauncherProcess() {
    if (pid_ > 0) {
        Kill();
        Wait();
    }
}

int LauncherProcess::Wait(std::chrono::seconds timeout) {
    if (pid_ <= 0) return exitCode_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        // pid_ is kept on a timeout, so the process can still be killed or waited for again.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    // A launcher ended by SIGKILL, signal 9, gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode_;
}

bool LauncherProcess::WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void LauncherProcess::Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
}

std::vector<std::string> LauncherProcess::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.path() / "stdout");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string LauncherProcess::Errors() const {
    std::ifstream in(folder_.path() / "stderr");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace KXTest
