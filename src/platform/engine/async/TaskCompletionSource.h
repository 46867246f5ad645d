/*
 * The source and the tasks it hands out share one state block through a shared_ptr, so a result
 * set here reaches tasks obtained before or after it. Each setter tests done, stores a value or an
 * exception, and returns what Finish reports.
 */
#pragma once
// Completes a task once from outside: the first Set wins, later ones report false.
#include <exception>
#include <memory>
#include <string>

#include "platform/base/Errors.h"
#include "platform/engine/async/Task.h"

namespace Engine {

using OperationCanceled = Base::OperationCanceledException;

template <class T = void> class TaskCompletionSource {
public:
    Task<T> task() const { return Task<T>(state_); }

    template <class U = T>
    requires(!std::is_void_v<U>) bool TrySetResult(U value) {
        // Tested before the store, so a late call leaves the first result untouched.
        if (state_->done) return false;
        state_->value.emplace(std::move(value));
        return state_->Finish();
    }
    bool TrySetResult() requires std::is_void_v<T> {
        if (state_->done) return false;
        state_->value.emplace();
        return state_->Finish();
    }
    bool TrySetException(std::exception_ptr error) {
        if (state_->done) return false;
        state_->error = std::move(error);
        return state_->Finish();
    }
    bool TrySetCanceled(const std::string& message = "A task was canceled.") {
        // Cancellation is stored as an exception, so it competes with the other setters for the
        // single completion.
        return TrySetException(std::make_exception_ptr(OperationCanceled(message)));
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_ = std::make_shared<detail::TaskState<T>>();
};

} // namespace Engine
