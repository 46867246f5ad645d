#pragma once
// Runs a piece of a test in a forked child, for what must end a process: a crash, a kill. The child
// never returns into the test: it ends with the body's exit code, or by whatever the body does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace CrashTest {

struct ChildEnd {
    bool timedOut = false;
    bool exited = false;
    int exitCode = 0;
    int signal = 0; // the signal that ended it, 0 when it exited
};

inline ChildEnd RunChild(const std::function<int()>& body,
                         std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body()); // _exit: no leak check or static destructors of the copied test process
    ChildEnd end;
    if (pid < 0) {
        end.exited = true;
        end.exitCode = -1;
        return end;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            end.timedOut = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end.exited = WIFEXITED(status);
    end.exitCode = end.exited ? WEXITSTATUS(status) : 0;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

} // namespace CrashTest
