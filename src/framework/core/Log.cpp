/*
 * Puts the logger's name before each message and passes it to the engine log when the matching
 * switch is on.
 */
#include "framework/core/Log.h"

#include "platform/engine/log/Debug.h"

namespace KX {

std::shared_ptr<LogConfig> LogConfig::Default() {
    // A new object per call, so loggers left on the default do not share switches.
    auto config = std::make_shared<LogConfig>();
    config->showInfo = config->showWarning = config->showError = config->showTodo = true;
    return config;
}

Log::Log(std::string logName, std::shared_ptr<LogConfig> config)
    : name(std::move(logName)), logConfig(std::move(config)) {}

std::shared_ptr<Log> Log::Create(std::string logName, std::shared_ptr<LogConfig> config) {
    // Replacing null here lets the logging methods use the config without a check.
    if (!config) config = LogConfig::Default();
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<Log>(new Log(std::move(logName), std::move(config)));
}

Log& Log::defaultLog() {
    static const std::shared_ptr<Log> log = Create("Default");
    return *log;
}

void Log::Info(std::string_view msg) const {
    if (logConfig->showInfo) Engine::Debug::Log(name + ":" + std::string(msg));
}

void Log::Warning(std::string_view msg) const {
    if (logConfig->showWarning) Engine::Debug::LogWarning(name + ":" + std::string(msg));
}

void Log::Error(std::string_view msg) const {
    if (logConfig->showError) Engine::Debug::LogError(name + ":" + std::string(msg));
}

void Log::Todo(std::string_view msg) const {
    // Goes out at the engine's plain log level, set apart only by its colour tag.
    if (logConfig->showTodo) Engine::Debug::Log(name + ":<color=#ffff00> " + std::string(msg) + "</color>");
}

} // namespace KX
