/*
 * A source and the tokens it hands out share one State, which lives as long as any of them holds
 * it. Cancel raises the flag there and runs the registered callbacks on the calling thread before
 * it returns.
 */
#pragma once
// Cooperative cancellation: a source cancels, tokens observe, registered callbacks run once on Cancel.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"

namespace Engine {

class KX_API CancellationToken {
public:
    // A default token has no State: it never reports cancellation, and Register drops its
    // callback.
    CancellationToken() = default;
    bool IsCancellationRequested() const noexcept { return state_ && state_->canceled; }
    void ThrowIfCancellationRequested() const {
        if (IsCancellationRequested()) throw Base::OperationCanceledException("The operation was canceled.");
    }
    // Runs at once when already canceled.
    void Register(std::function<void()> callback) const {
        if (!state_) return;
        if (state_->canceled)
            callback();
        else
            state_->callbacks.push_back(std::move(callback));
    }

private:
    friend class CancellationTokenSource;
    struct State {
        bool canceled = false;
        std::vector<std::function<void()>> callbacks;
    };
    explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class KX_API CancellationTokenSource {
public:
    CancellationToken Token() const { return CancellationToken(state_); }
    bool IsCancellationRequested() const noexcept { return state_->canceled; }
    void Cancel() {
        if (state_->canceled) return;
        // Raised before the callbacks run, so one that registers another has it run at once, and
        // one that calls Cancel again returns at the check above.
        state_->canceled = true;
        auto callbacks = std::move(state_->callbacks);
        for (auto& callback : callbacks)
            callback();
    }

private:
    std::shared_ptr<CancellationToken::State> state_ = std::make_shared<CancellationToken::State>();
};

} // namespace Engine
