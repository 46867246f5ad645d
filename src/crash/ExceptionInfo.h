#pragma once
// One collected failure; it is also the JSON report, whose members follow the field order.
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
};

KX_API void to_json(nlohmann::ordered_json& json, const ExceptionInfo& info);

// The compact report text. Bytes that are not valid UTF-8 become U+FFFD, so any record can be written.
KX_API std::string ToJson(const ExceptionInfo& info);
