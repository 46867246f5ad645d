#pragma once
// The call stack at a point of the program, captured cheaply as return addresses and turned into text
// (one demangled function a line) only when somebody reads it.
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace Base {

class KX_API StackTrace {
public:
    // The caller's stack, leaving out `skip` frames above the caller.
    static StackTrace Capture(int skip = 0);

    bool empty() const noexcept { return frames_.empty(); }
    std::string ToString() const;

private:
    std::vector<void*> frames_;
};

} // namespace Base
