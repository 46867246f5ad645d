#pragma once
#include <memory>

#include "platform/base/Export.h"

namespace KX {

// The four switches of a logger. A constructed config has all four off; `Default` hands out a fresh one
// with all four on.
class KX_API LogConfig {
public:
    bool showInfo = false;
    bool showWarning = false;
    bool showError = false;
    bool showTodo = false;

    static std::shared_ptr<LogConfig> Default();
};

} // namespace KX
