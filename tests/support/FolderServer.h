#pragma once
// A static HTTP server for benchmarks, run in a process of its own so that what a benchmark measures in
// its own process (threads, memory) is the client's alone.
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace KXBench {

struct FolderServer {
    pid_t pid = -1;
    int port = 0;
};

// Serves `folder` at "/" on a free 127.0.0.1 port until the process, or the one that started it, ends.
inline FolderServer ServeFolder(const std::filesystem::path& folder) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        // Ends with the benchmark, also when the benchmark crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        close(pipeFds[0]);
        httplib::Server server;
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server.set_mount_point("/", folder.string());
        int port = server.bind_to_any_port("127.0.0.1");
        if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
        close(pipeFds[1]);
        server.listen_after_bind();
        _exit(0);
    }
    close(pipeFds[1]);
    FolderServer server{child, 0};
    if (read(pipeFds[0], &server.port, sizeof server.port) != sizeof server.port) std::abort();
    close(pipeFds[0]);
    return server;
}

} // namespace KXBench
