#pragma once
// An engine operation that finishes later (a web request, an asset load). It completes on the main
// thread; sequences and tasks that await it resume after that, and `completed` callbacks run then.
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

class KX_API AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation() = default;

    bool isDone() const noexcept { return done_; }
    virtual float progress() const { return done_ ? 1.0f : 0.0f; }

    // Runs `callback` once the operation is done: at once (on the calling thread) if it is already done.
    void OnCompleted(std::function<void()> callback);

protected:
    // Main thread only: marks the operation done and runs its callbacks in registration order.
    void Complete();

private:
    bool done_ = false;
    std::vector<std::function<void()>> callbacks_;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

} // namespace Engine
