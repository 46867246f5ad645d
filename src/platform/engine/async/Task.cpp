/*
 * Called by ~TaskState to log an error that Take never handed out.
 */
#include "platform/engine/async/Task.h"

#include "platform/engine/log/Debug.h"

namespace Engine::detail {

void ReportUnobserved(std::exception_ptr error) {
    Debug::LogException(error);
}

} // namespace Engine::detail
