#pragma once
#include "platform/base/Errors.h"
#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"
#include "platform/engine/async/Task.h"
#include "platform/engine/async/TaskCompletionSource.h"

namespace KX {

class KX_API AsyncExtention {
public:
    AsyncExtention() = delete;

    // Lets a task await an engine operation: `co_await AsyncExtention::GetAwaiter(op)` resumes on the main
    // thread after the operation is done.
    static auto GetAwaiter(const Engine::AsyncOperationPtr& asyncOp) {
        if (!asyncOp) throw Base::ArgumentNullException("Value cannot be null. (Parameter 'asyncOp')");
        Engine::TaskCompletionSource<> completion;
        asyncOp->OnCompleted([completion]() mutable { completion.TrySetResult(); });
        return completion.task().operator co_await();
    }
};

} // namespace KX
