#pragma once
// Resumable sequences: a member function returning `Coroutine`, started with `StartCoroutine` on a
// behaviour. Inside, `co_await` one of: `NextFrame{}`, `WaitForSeconds{s}` (game time),
// `WaitForSecondsRealtime{s}`, `WaitUntil{predicate}`, an `AsyncOperation` (web request, asset operation),
// a `Task<T>` (anything with `IsCompleted()` and `Result()`), or another `Coroutine`, which runs at once as a
// nested step. The engine resumes waiting sequences at step 4 of the frame; stopping one destroys its frame
// and every local in it.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"

namespace Engine {

class Behaviour;
struct CoroutineEntry;

struct NextFrame {};
struct KX_API WaitForSeconds {
    float seconds;
};
struct KX_API WaitForSecondsRealtime {
    float seconds;
};
struct KX_API WaitUntil {
    std::function<bool()> predicate;
};

// Refers to a started sequence, so it can be stopped alone.
class KX_API CoroutineHandle {
public:
    CoroutineHandle() = default;
    bool IsRunning() const;

private:
    friend class CoroutineScheduler;
    explicit CoroutineHandle(std::weak_ptr<CoroutineEntry> entry) : entry_(std::move(entry)) {}
    std::weak_ptr<CoroutineEntry> entry_;
};

namespace detail {

// What a suspended sequence waits for; the scheduler checks it at step 4 of every frame.
struct KX_API Wait {
    enum class Kind { Frame, GameTime, RealTime, Condition } kind = Kind::Frame;
    double until = 0;
    long long frame = 0;
    std::function<bool()> condition;
};

KX_API void SuspendOn(CoroutineEntry* entry, std::coroutine_handle<> leaf, Wait wait);

struct KX_API OperationWaitAwaiter {
    AsyncOperationPtr operation;
    bool await_ready() const noexcept { return !operation || operation->isDone(); }
    template <class Promise> void await_suspend(std::coroutine_handle<Promise> h) {
        Wait wait;
        wait.kind = Wait::Kind::Condition;
        wait.condition = [op = operation] { return op->isDone(); };
        SuspendOn(h.promise().entry, h, std::move(wait));
    }
    void await_resume() const noexcept {}
};

} // namespace detail

class KX_API Coroutine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        CoroutineEntry* entry = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Coroutine get_return_object() { return Coroutine(Handle::from_promise(*this)); }
        // At the end a nested sequence hands control back to the one awaiting it.
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle self) noexcept;
            void await_resume() noexcept {}
        };
        std::suspend_always initial_suspend() noexcept { return {}; }
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        auto await_transform(NextFrame wait);
        auto await_transform(WaitForSeconds wait);
        auto await_transform(WaitForSecondsRealtime wait);
        auto await_transform(WaitUntil wait);
        detail::OperationWaitAwaiter await_transform(AsyncOperationPtr operation) {
            return detail::OperationWaitAwaiter{std::move(operation)};
        }
        template <class Operation>
        requires std::is_base_of_v<AsyncOperation, Operation> detail::OperationWaitAwaiter
        await_transform(std::shared_ptr<Operation> operation) {
            return detail::OperationWaitAwaiter{AsyncOperationPtr(std::move(operation))};
        }
        auto await_transform(Coroutine&& nested);
        template <class Awaited>
        requires requires(const Awaited& a) {
            { a.IsCompleted() } -> std::convertible_to<bool>;
            a.Result();
        }
        auto await_transform(Awaited awaited);
    };

    Coroutine(Coroutine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Coroutine& operator=(Coroutine&& other) noexcept;
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine();

private:
    friend class CoroutineScheduler;
    explicit Coroutine(Handle handle) : handle_(handle) {}
    Handle Release() { return std::exchange(handle_, {}); }

    Handle handle_;
};

namespace detail {

struct KX_API WaitAwaiter {
    Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Coroutine::Handle h) { SuspendOn(h.promise().entry, h, std::move(wait)); }
    void await_resume() const noexcept {}
};

KX_API Wait FrameWait();
KX_API Wait GameTimeWait(float seconds);
KX_API Wait RealTimeWait(float seconds);

struct KX_API NestedAwaiter {
    Coroutine::Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Coroutine::Handle parent) noexcept {
        child.promise().entry = parent.promise().entry;
        child.promise().continuation = parent;
        return child;
    }
    void await_resume() const {
        if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
};

} // namespace detail

inline auto Coroutine::promise_type::await_transform(NextFrame) {
    return detail::WaitAwaiter{detail::FrameWait()};
}
inline auto Coroutine::promise_type::await_transform(WaitForSeconds w) {
    return detail::WaitAwaiter{detail::GameTimeWait(w.seconds)};
}
inline auto Coroutine::promise_type::await_transform(WaitForSecondsRealtime w) {
    return detail::WaitAwaiter{detail::RealTimeWait(w.seconds)};
}
inline auto Coroutine::promise_type::await_transform(WaitUntil w) {
    detail::Wait wait;
    wait.kind = detail::Wait::Kind::Condition;
    wait.condition = std::move(w.predicate);
    return detail::WaitAwaiter{std::move(wait)};
}
inline auto Coroutine::promise_type::await_transform(Coroutine&& nested) {
    // The nested sequence's frame belongs to this awaiter, which lives until the await ends.
    struct Owned : detail::NestedAwaiter {
        Coroutine owner;
    };
    Owned awaiter{{nested.handle_}, std::move(nested)};
    return awaiter;
}

template <class Awaited>
requires requires(const Awaited& a) {
    { a.IsCompleted() } -> std::convertible_to<bool>;
    a.Result();
}
auto Coroutine::promise_type::await_transform(Awaited awaited) {
    struct CompletionAwaiter {
        Awaited awaited;
        bool await_ready() const { return awaited.IsCompleted(); }
        void await_suspend(Coroutine::Handle h) {
            detail::Wait wait;
            wait.kind = detail::Wait::Kind::Condition;
            wait.condition = [a = awaited] { return a.IsCompleted(); };
            detail::SuspendOn(h.promise().entry, h, std::move(wait));
        }
        decltype(auto) await_resume() { return awaited.Result(); }
    };
    return CompletionAwaiter{std::move(awaited)};
}

} // namespace Engine
