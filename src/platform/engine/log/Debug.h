#pragma once
// The engine's log. Every line goes to the console sink and to every registered threaded handler, on the
// thread that logged, with the message, a stack-trace text and the type. Error and exception lines carry
// a real stack trace of the logging (or throwing) point; the others carry an empty one.
// A line is bounded whatever it quotes: a message above MaxMessageBytes is cut (on a character boundary,
// with " … (N bytes cut)" appended) before any sink or handler sees it, and a trace holds at most 48 frames.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"

namespace Engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

class KX_API Debug {
public:
    static constexpr std::size_t MaxMessageBytes = 16 * 1024;

    using LogHandler =
        Base::Delegate<void(const std::string& condition, const std::string& stackTrace, LogType type)>;

    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    // "TypeName: what()", with the stack where a system exception was made (else where it is logged).
    static void LogException(const std::exception& exception);
    static void LogException(std::exception_ptr exception);

    // Handlers may be added and removed from any thread; a line in flight uses the list it started with.
    // RemoveLogHandler returns once no line of another thread can call the handler any more.
    static void AddLogHandler(const LogHandler& handler);
    static void RemoveLogHandler(const LogHandler& handler);

    // The console sink writes to standard error; tests and tools may silence it.
    static void SetConsoleEnabled(bool enabled);
    static bool ConsoleEnabled();
};

} // namespace Engine
