#pragma once
// Awaitable tasks: a function returning `Task<T>` runs at once up to its first wait and completes later
// with a value or an exception. `co_await` on a task (from a task or a sequence) gives its value or
// rethrows. Continuations always run on the main thread through the main-thread queue, never inside the
// call that completed the task. A task that fails and is never awaited logs its exception as uncaught.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"
#include "platform/engine/async/MainThread.h"

namespace Engine {

namespace detail {

KX_API void ReportUnobserved(std::exception_ptr error);

template <class T> struct TaskState {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::optional<Value> value;
    std::exception_ptr error;
    bool done = false;
    bool observed = false;
    std::vector<std::function<void()>> continuations;

    ~TaskState() {
        if (error && !observed) ReportUnobserved(error);
    }

    bool Finish() {
        if (done) return false;
        done = true;
        for (auto& continuation : continuations)
            MainThread::Post(std::move(continuation));
        continuations.clear();
        return true;
    }

    decltype(auto) Take() {
        observed = true;
        if (error) std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*value);
    }
};

template <class T, class Promise> struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        state->error = std::current_exception();
        state->Finish();
    }
};

} // namespace detail

template <class T = void> class Task {
public:
    struct promise_type;

    Task() = default;

    bool IsCompleted() const noexcept { return state_ && state_->done; }
    bool IsFaulted() const noexcept { return IsCompleted() && state_->error; }
    // The value, or the task's exception rethrown. Only for a completed task.
    decltype(auto) Result() const { return state_->Take(); }

    // Runs `callback` on the main thread once the task completes (as a continuation).
    void ContinueWith(std::function<void()> callback) const {
        if (state_->done)
            MainThread::Post(std::move(callback));
        else
            state_->continuations.push_back(std::move(callback));
    }

    auto operator co_await() const noexcept {
        struct Awaiter {
            std::shared_ptr<detail::TaskState<T>> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) const {
                state->continuations.push_back([h] { h.resume(); });
            }
            decltype(auto) await_resume() const { return state->Take(); }
        };
        return Awaiter{state_};
    }

    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T> struct Task<T>::promise_type : detail::TaskPromiseBase<T, promise_type> {
    Task get_return_object() { return Task(this->state); }
    template <class U> void return_value(U&& value) {
        this->state->value.emplace(std::forward<U>(value));
        this->state->Finish();
    }
};

template <> struct Task<void>::promise_type : detail::TaskPromiseBase<void, promise_type> {
    Task get_return_object() { return Task(this->state); }
    void return_void() {
        this->state->value.emplace();
        this->state->Finish();
    }
};

namespace detail {
// Awaiting an engine operation from a task: the task resumes on the main thread after it is done.
struct KX_API TaskOperationAwaiter {
    AsyncOperationPtr operation;
    bool await_ready() const noexcept { return !operation || operation->isDone(); }
    void await_suspend(std::coroutine_handle<> h) const {
        operation->OnCompleted([h] { MainThread::Post([h] { h.resume(); }); });
    }
    void await_resume() const noexcept {}
};
} // namespace detail

template <class Operation>
requires std::is_base_of_v<AsyncOperation, Operation> detail::TaskOperationAwaiter
operator co_await(const std::shared_ptr<Operation>& operation) {
    return detail::TaskOperationAwaiter{operation};
}

} // namespace Engine
