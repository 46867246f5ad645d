#pragma once
// kx-launcher of this build run as its own process for the life of the object, its standard output and
// error kept in files and read back; it can be killed at any moment, as a player's phone kills an app.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TempDir.h"

namespace KXTest {

class LauncherProcess {
public:
    explicit LauncherProcess(std::vector<std::string> arguments);
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    // Waits for the end; the exit code, or 128 + the signal that ended it; -1 when `timeout` passed.
    int Wait(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits until `done` holds (checked every few milliseconds); false if `timeout` passes first.
    static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout);
    void Kill();

    std::vector<std::string> Lines() const;
    std::string Errors() const;

private:
    TempDir folder_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

} // namespace KXTest
