#pragma once
// One collected failure; it is also the JSON report, whose members follow the field order. The last three
// members appear only when they say something: `nativeCrash` on the report of a native crash, the dropped
// counts on the first report after failures or reports had to be dropped.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/Export.h"

struct KX_API ExceptionInfo {
    std::int64_t time = 0; // Unix seconds (UTC) of the first occurrence
    std::optional<std::string> logType;
    std::optional<std::string> stackTrace;
    std::optional<std::string> logString;
    std::string roleName;
    std::string account;
    std::int32_t count = 0;
    bool nativeCrash = false;
    // Occurrences of failures that no report carries since the last count: not stored because the
    // collector was full, or in reports dropped because too many waited.
    std::int64_t droppedCount = 0;
    // Reports dropped, unsent, since the last count.
    std::int64_t droppedReports = 0;
};

KX_API void to_json(nlohmann::ordered_json& json, const ExceptionInfo& info);

// The compact report text. Bytes that are not valid UTF-8 become U+FFFD, so any record can be written.
KX_API std::string ToJson(const ExceptionInfo& info);
