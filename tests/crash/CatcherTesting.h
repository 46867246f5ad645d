#pragma once
// Shared by the crash tests: the catcher's process-wide settings put back to their defaults, and the
// reports a collector has ready, parsed.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crash/ExceptionCatcher.h"
#include "crash/internal/ExceptionCollector.h"

namespace CrashTest {

inline void RestoreDefaultSettings() {
    ExceptionCatcher::SetCatchOpen(true);
    ExceptionCatcher::SetRoleName("");
    ExceptionCatcher::SetAccount("");
    ExceptionCatcher::SetCheckInterval(3000);
    ExceptionCatcher::SetStackLength(300);
    ExceptionCatcher::SetURL(std::nullopt);
}

// Restores the defaults around a test.
struct DefaultSettings {
    DefaultSettings() { RestoreDefaultSettings(); }
    ~DefaultSettings() { RestoreDefaultSettings(); }
};

// Takes every report text the collector has ready.
inline std::vector<std::string> TakeReports(ExceptionCollector& collector) {
    std::vector<std::string> reports;
    std::string json;
    while (collector.TryTakeReport(json))
        reports.push_back(json);
    return reports;
}

// Runs a worker pass and returns its reports, parsed.
inline std::vector<nlohmann::json> Flush(ExceptionCollector& collector) {
    collector.FlushInfos();
    std::vector<nlohmann::json> parsed;
    for (const auto& text : TakeReports(collector))
        parsed.push_back(nlohmann::json::parse(text));
    return parsed;
}

} // namespace CrashTest
