/*
 * Stores the final status, and on failure the error text, before calling Complete, so both are
 * readable by then.
 */
#include "platform/packages/PackageOperation.h"

namespace PackSys {

void PackageOperation::Succeed() {
    status_ = OperationStatus::Succeed;
    Complete();
}

void PackageOperation::Fail(std::string error) {
    status_ = OperationStatus::Failed;
    error_ = std::move(error);
    Complete();
}

} // namespace PackSys
