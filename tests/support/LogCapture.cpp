/*
 * Hooks a handler into the engine's log for the object's lifetime and appends what it receives to
 * a list under a mutex. The queries filter a copy of that list, so the lock is held just for the
 * copying.
 */
#include "support/LogCapture.h"

#include <algorithm>

namespace KXTest {

LogCapture::LogCapture() : handler_(this, &LogCapture::Record), console_(Engine::Debug::ConsoleEnabled()) {
    Engine::Debug::SetConsoleEnabled(false);
    Engine::Debug::AddLogHandler(handler_);
}

LogCapture::~LogCapture() {
    // Unhooked first, while the members that Record writes to still exist; then the console gets
    // back the setting read at construction.
    Engine::Debug::RemoveLogHandler(handler_);
    Engine::Debug::SetConsoleEnabled(console_);
}

void LogCapture::Record(const std::string& message, const std::string& stackTrace, Engine::LogType type) {
    std::lock_guard lock(mutex_);
    lines_.push_back({message, stackTrace, type});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<std::string> LogCapture::Messages() const {
    std::vector<std::string> out;
    for (const auto& line : Lines())
        out.push_back(line.message);
    return out;
}

std::vector<std::string> LogCapture::Messages(Engine::LogType type) const {
    std::vector<std::string> out;
    for (const auto& line : Lines())
        if (line.type == type) out.push_back(line.message);
    return out;
}

bool LogCapture::Contains(const std::string& message) const {
    // Compares whole messages; a part of a message does not match.
    const auto messages = Messages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

} // namespace KXTest
