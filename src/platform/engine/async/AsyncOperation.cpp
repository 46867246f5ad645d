/*
 * Runs each callback once: at once if done_ is already set, otherwise when Complete first sets it.
 */
#include "platform/engine/async/AsyncOperation.h"

#include "platform/engine/async/MainThread.h"

namespace Engine {

void AsyncOperation::OnCompleted(std::function<void()> callback) {
    if (done_) {
        callback();
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    KX_ASSERT_MAIN_THREAD();
    if (done_) return;
    // Set before the callbacks run, so OnCompleted called from one runs its callback immediately.
    done_ = true;
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& callback : callbacks)
        callback();
}

} // namespace Engine
