#pragma once
// Awaiting work done on another thread from a task: the task suspends, the work runs where `start` sends
// it, and the task resumes on the main thread with the result.
//
// Ownership: what the other thread still holds once it has handed the result over is only an emptied
// slot. The result is moved into the resumed task, and what `RunInBackground`'s work captured is released
// with the awaiting task's frame, on the main thread; so the last reference to a main-thread object never
// dies on the other thread, whichever thread finishes first. Work that runs elsewhere should still capture
// values, not main-thread objects: it may read them while the main thread changes them.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/engine/async/MainThread.h"

namespace Engine {

template <class R> class OffMainThread {
    struct State {
        std::optional<R> result;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

public:
    // Called once, from any thread, with the result.
    using Complete = std::function<void(R)>;

    // `start` runs on the main thread when the task suspends, and passes `complete` to the other thread.
    explicit OffMainThread(std::function<void(Complete)> start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        state_->waiter = waiter;
        // The slot is emptied when the result is handed back, so wherever the other thread drops its copy
        // of `complete`, nothing of the task dies with it.
        auto slot = std::make_shared<std::shared_ptr<State>>(state_);
        try {
            start_([slot](R value) {
                auto state = std::exchange(*slot, nullptr);
                if (!state) return;
                state->result.emplace(std::move(value));
                MainThread::Post([state = std::move(state)] { state->waiter.resume(); });
            });
        } catch (...) {
            state_->error = std::current_exception();
            MainThread::Post([waiter] { waiter.resume(); });
        }
    }
    R await_resume() {
        if (state_->error) std::rethrow_exception(state_->error);
        return std::move(*state_->result);
    }

private:
    std::function<void(Complete)> start_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs `work` through `run` (which hands a job to some other thread) and resumes the awaiting task on the
// main thread with what `work` returned. `work` stays owned by the awaiter, so its captures are released
// on the main thread.
template <class Work>
auto RunInBackground(std::function<void(std::function<void()>)> run, Work work)
    -> OffMainThread<std::invoke_result_t<Work&>> {
    using R = std::invoke_result_t<Work&>;
    auto owned = std::make_shared<Work>(std::move(work));
    return OffMainThread<R>([run = std::move(run), owned](typename OffMainThread<R>::Complete complete) {
        run([work = owned, complete = std::move(complete)]() mutable {
            R result = (*work)();
            // The job's reference goes back with the result, so the work's captures are never released
            // here, even when the awaiting task has finished by the time this job is dropped.
            MainThread::Post([work = std::move(work)] {});
            complete(std::move(result));
        });
    });
}

} // namespace Engine
