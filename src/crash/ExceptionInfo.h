#pragma once
// One collected failure; it is also the JSON report, whose members follow the field order. The members
// after `count` appear only when they say something: `nativeCrash` on the report of a native crash, the
// dropped counts on a report after failures or reports had to be dropped, `lastTime` on a report that
// reports of later passes were merged into, `reportId` on every report the collector makes, `frames` on
// the report of a native crash.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // Unix seconds of the first occurrence of the newest report merged into this one; 0 when none was.
    std::int64_t lastTime = 0;
    // Unique per report and sent again with every retry, so a server keeps one copy of it.
    std::string reportId;
    // A native crash's frames as image, build id and offset, for a server to name from its symbols.
    struct Frame {
        std::string module;
        std::string buildId; // hex, empty when the image has none
        std::uint64_t offset = 0; // the image's own address; frames after the first are return addresses
    };
    std::vector<Frame> frames;
};

KX_API void to_json(nlohmann::ordered_json& json, const ExceptionInfo& info);

// The compact report text. Bytes that are not valid UTF-8 become U+FFFD, so any record can be written.
KX_API std::string ToJson(const ExceptionInfo& info);
