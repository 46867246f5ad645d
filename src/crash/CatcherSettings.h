#pragma once
// The exception catcher's process-wide settings, safe to read and write from any thread. The collector
// reads them on its worker and in the log hook; the catcher offers them as its own statics.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Export.h"

struct KX_API CatcherSettings {
    static bool CatchOpen();
    static void SetCatchOpen(bool value);
    static std::string RoleName();
    static void SetRoleName(std::string value);
    static std::string Account();
    static void SetAccount(std::string value);
    // Milliseconds the worker sleeps after each pass.
    static std::int32_t CheckInterval();
    static void SetCheckInterval(std::int32_t value);
    // Longest stack trace kept, in UTF-16 units.
    static std::int32_t StackLength();
    static void SetStackLength(std::int32_t value);
    // The report server; while absent or empty, reports are discarded.
    static std::optional<std::string> URL();
    static void SetURL(std::optional<std::string> value);
};
