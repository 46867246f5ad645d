#pragma once
// Records every engine log line while it lives, from any thread, and silences the console.
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/log/Debug.h"

namespace KXTest {

struct LogLine {
    std::string message;
    std::string stackTrace;
    Engine::LogType type;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    std::vector<std::string> Messages() const;
    std::vector<std::string> Messages(Engine::LogType type) const;
    bool Contains(const std::string& message) const;
    void Clear();

private:
    void Record(const std::string& message, const std::string& stackTrace, Engine::LogType type);

    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    Engine::Debug::LogHandler handler_;
    bool console_;
};

} // namespace KXTest
