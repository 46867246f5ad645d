#include "platform/engine/log/Debug.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/AtomicSharedPtr.h"
#include "platform/base/Errors.h"
#include "platform/base/StackTrace.h"
#include "platform/base/Utf8Cut.h"

namespace Engine {

namespace {

// One version of the handler list. A version keeps the next one alive once it is replaced, so a version
// is released only when no line runs on it or on any older one: what RemoveLogHandler waits for.
struct HandlerList {
    std::vector<Debug::LogHandler> handlers;
    mutable std::shared_ptr<const HandlerList> newer;
};

// Any thread may log while the process exits, so what a line touches is never destroyed.
Base::AtomicSharedPtr<const HandlerList>& Handlers() {
    // Starts as an empty list, not a null pointer, so Emit can dereference the snapshot unchecked.
    static auto* handlers =
        new Base::AtomicSharedPtr<const HandlerList>(std::make_shared<const HandlerList>());
    return *handlers;
}

// Lines this thread is emitting: a handler may remove itself, or log, during its own call.
thread_local int tEmitting = 0;

std::mutex& ConsoleMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Constant-initialized, so a line logged from another file's static constructor already sees true.
constinit std::atomic<bool> gConsole{true};

const char* Label(LogType type) {
    switch (type) {
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Warning:
        return "Warning";
    case LogType::Log:
        return "Log";
    case LogType::Exception:
        return "Exception";
    }
    return "Log";
}

void Emit(std::string message, const std::string& trace, LogType type) {
    if (message.size() > Debug::MaxMessageBytes) message = Base::CutUtf8(message, Debug::MaxMessageBytes);
    if (gConsole.load(std::memory_order_relaxed)) {
        std::lock_guard lock(ConsoleMutex());
        std::fprintf(stderr, "[%s] %s\n", Label(type), message.c_str());
        if (!trace.empty()) std::fprintf(stderr, "%s", trace.c_str());
    }
    const auto list = Handlers().load();
    ++tEmitting;
    const struct Done {
        ~Done() { --tEmitting; }
    } done;
    for (const auto& handler : list->handlers)
        handler(message, trace, type);
}

// Returns the version it replaced.
template <class Change> std::shared_ptr<const HandlerList> ChangeHandlers(Change change) {
    auto current = Handlers().load();
    for (;;) {
        auto next = std::make_shared<HandlerList>(HandlerList{current->handlers, nullptr});
        change(next->handlers);
        std::shared_ptr<const HandlerList> replacement = next;
        if (Handlers().compare_exchange(current, replacement)) {
            current->newer = std::move(replacement);
            return current;
        }
    }
}

} // namespace

void Debug::Log(std::string_view message) {
    Emit(std::string(message), {}, LogType::Log);
}

void Debug::LogWarning(std::string_view message) {
    Emit(std::string(message), {}, LogType::Warning);
}

void Debug::LogError(std::string_view message) {
    Emit(std::string(message), Base::StackTrace::Capture(1).ToString(), LogType::Error);
}

void Debug::LogException(const std::exception& exception) {
    auto* own = dynamic_cast<const Base::Exception*>(&exception);
    const std::string trace =
        own && !own->trace().empty() ? own->trace().ToString() : Base::StackTrace::Capture(1).ToString();
    Emit(Base::DescribeException(exception), trace, LogType::Exception);
}

void Debug::LogException(std::exception_ptr exception) {
    try {
        // Rethrowing is the way to reach the object behind the pointer, which must not be null.
        // Anything not derived from std::exception lands in the second handler.
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        Emit(Base::DescribeException(std::current_exception()), Base::StackTrace::Capture(1).ToString(),
             LogType::Exception);
    }
}

void Debug::AddLogHandler(const LogHandler& handler) {
    ChangeHandlers([&](std::vector<LogHandler>& list) { list.push_back(handler); });
}

void Debug::RemoveLogHandler(const LogHandler& handler) {
    const std::weak_ptr<const HandlerList> replaced = ChangeHandlers([&](std::vector<LogHandler>& list) {
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (*it == handler) {
                list.erase(std::next(it).base());
                return;
            }
        }
    });
    // Lines other threads began before the change may still call the handler; its owner may go as soon as
    // this returns. A line of this thread's own is under way below us and cannot be waited for.
    if (tEmitting > 0) return;
    while (!replaced.expired())
        std::this_thread::yield();
}

void Debug::SetConsoleEnabled(bool enabled) {
    gConsole.store(enabled);
}

bool Debug::ConsoleEnabled() {
    return gConsole.load();
}

} // namespace Engine
