#pragma once
// Where kx-launcher's output goes. Its own lines go to standard output and the engine's log lines to
// standard error, each written whole and flushed at once; every line, with the download's info lines,
// also goes to the log file when there is one. On a terminal a progress line can stay at the bottom:
// log lines are printed above it and it is redrawn under them, and the download's info lines are left
// to the log file (or shown with `verbose`). Log lines may come from any thread.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/engine/log/Debug.h"

class Console {
public:
    Console(bool terminal, bool verbose);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Also writes everything to `file`; false when it cannot be opened.
    bool OpenLogFile(const std::string& file);
    // Takes the engine's log lines over from its console sink until destroyed.
    void CaptureLog();

    bool terminal() const noexcept { return terminal_; }
    // A line of the launcher's own; a progress line still shown stays above it as it was.
    void Line(const std::string& text);
    // A line of the launcher's own printed above a progress line still shown, which stays open.
    void Above(const std::string& text);
    // Shows or redraws the progress line (on a terminal only).
    void Progress(const std::string& text);
    // Redraws the progress line one last time and leaves it above what follows.
    void EndProgress(const std::string& text);

private:
    void OnLog(const std::string& message, const std::string& trace, Engine::LogType type);
    void ToFile(const std::string& text);
    // Writes `text` to `stream` above the progress line, if one is shown, and redraws it.
    void WriteAbove(std::FILE* stream, const std::string& text);
    void CloseProgress();

    const bool terminal_;
    const bool verbose_;
    // Whether log lines share the screen with the progress line.
    const bool logOnScreen_;
    const std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::ofstream file_;
    std::string progress_;
    bool captured_ = false;
};
