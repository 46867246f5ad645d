#pragma once
// The call stack at a point of the program, captured cheaply as return addresses and turned into text
// (one demangled function a line) only when somebody reads it.
#include <cstdint>
#include <functional>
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

    // Names frames in [begin, end) that the dynamic symbol table cannot (code loaded at run time whose
    // symbols are kept apart); it gives an empty text for an address it does not know. For the rest of
    // the process: the code it names is never unloaded.
    using FrameNamer = std::function<std::string(std::uintptr_t address)>;
    static void AddFrameNamer(std::uintptr_t begin, std::uintptr_t end, FrameNamer namer);

private:
    std::vector<void*> frames_;
};

} // namespace Base
