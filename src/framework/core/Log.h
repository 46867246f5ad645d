#pragma once
// A named logger over the engine log: every line is the name, a colon and the message.
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/LogConfig.h"
#include "platform/base/Export.h"

namespace KX {

class KX_API Log {
public:
    // The config object is kept, not copied: later changes to its switches take effect at once.
    static std::shared_ptr<Log> Create(std::string logName, std::shared_ptr<LogConfig> logConfig = nullptr);

    // The framework's own logger, named "Default".
    static Log& defaultLog();

    void Info(std::string_view msg) const;
    void Warning(std::string_view msg) const;
    void Error(std::string_view msg) const;
    void Todo(std::string_view msg) const;

private:
    Log(std::string name, std::shared_ptr<LogConfig> logConfig);

    std::string name;
    std::shared_ptr<LogConfig> logConfig;
};

} // namespace KX
