/*
 * Merges the launcher's own lines, the engine's log and a redrawn progress line into one readable
 * terminal picture, with a timed copy in the log file. `progress_` holds the text of the open
 * progress line and is empty when there is none. The public writers and OnLog take the mutex;
 * ToFile, WriteAbove and CloseProgress expect it to be held already.
 */
#include "Console.h"

#include <cstdio>
#include <unistd.h>

#include <fmt/format.h>

namespace {

// Erases the terminal line the cursor is on.
constexpr const char* ClearLine = "\r\033[K";

const char* Label(Engine::LogType type) {
    switch (type) {
    case Engine::LogType::Error:
        return "Error";
    case Engine::LogType::Assert:
        return "Assert";
    case Engine::LogType::Warning:
        return "Warning";
    case Engine::LogType::Log:
        return "Log";
    case Engine::LogType::Exception:
        return "Exception";
    }
    // Reached only by a value outside the enumeration.
    return "Log";
}

// Written every 64 KiB of a download: the progress line tells the same.
bool IsDownloadInfo(const std::string& message, Engine::LogType type) {
    return type == Engine::LogType::Log && message.starts_with("[UpdateLauncher] Download progress");
}

} // namespace

Console::Console(bool terminal, bool verbose)
    : terminal_(terminal), verbose_(verbose), logOnScreen_(terminal && isatty(STDERR_FILENO) == 1) {}

Console::~Console() {
    if (captured_) {
        // The handler goes before the engine's own sink returns, so no line is printed twice.
        Engine::Debug::RemoveLogHandler({this, &Console::OnLog});
        Engine::Debug::SetConsoleEnabled(true);
    }
    std::lock_guard lock(mutex_);
    CloseProgress();
}

bool Console::OpenLogFile(const std::string& file) {
    file_.open(file, std::ios::out | std::ios::trunc);
    return file_.is_open();
}

void Console::CaptureLog() {
    Engine::Debug::SetConsoleEnabled(false);
    Engine::Debug::AddLogHandler({this, &Console::OnLog});
    captured_ = true;
}

void Console::ToFile(const std::string& text) {
    if (!file_.is_open()) return;
    // Each line starts with the seconds since this object was made, as in "1.250", and a tab.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count();
    file_ << fmt::format("{:.3f}\t", seconds) << text << '\n' << std::flush;
}

void Console::CloseProgress() {
    if (progress_.empty()) return;
    std::fputs("\n", stdout);
    std::fflush(stdout);
    progress_.clear();
}

void Console::Line(const std::string& text) {
    std::lock_guard lock(mutex_);
    CloseProgress();
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
    ToFile(text);
}

void Console::Above(const std::string& text) {
    std::lock_guard lock(mutex_);
    ToFile(text);
    WriteAbove(stdout, text + "\n");
}

void Console::WriteAbove(std::FILE* stream, const std::string& text) {
    // Text for standard error disturbs the progress line only when both share the screen.
    const bool above = (stream == stdout || logOnScreen_) && !progress_.empty();
    if (above) {
        std::fputs(ClearLine, stdout);
        // The two streams are buffered separately, so the erasing must be out before the text goes
        // to the other one.
        std::fflush(stdout);
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    if (above) {
        std::fputs(progress_.c_str(), stdout);
        std::fflush(stdout);
    }
}

void Console::Progress(const std::string& text) {
    if (!terminal_ || text.empty()) return;
    std::lock_guard lock(mutex_);
    progress_ = text;
    std::fputs((ClearLine + text).c_str(), stdout);
    std::fflush(stdout);
}

void Console::EndProgress(const std::string& text) {
    if (!terminal_) return;
    // Progress takes the mutex itself, and it is not recursive, so the lock below must come after
    // this call.
    Progress(text);
    std::lock_guard lock(mutex_);
    CloseProgress();
    ToFile(text);
}

void Console::OnLog(const std::string& message, const std::string& trace, Engine::LogType type) {
    std::lock_guard lock(mutex_);
    const std::string line = std::string("[") + Label(type) + "] " + message;
    ToFile(line);
    if (file_.is_open() && !trace.empty()) file_ << trace << std::flush;
    // Tested after ToFile, so the log file still gets the line that the screen leaves out.
    if (logOnScreen_ && !verbose_ && IsDownloadInfo(message, type)) return;
    WriteAbove(stderr, line + "\n" + trace);
}
