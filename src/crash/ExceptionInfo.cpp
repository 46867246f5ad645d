/*
 * Turns one collected failure into the text of its report. ToJson builds an ordered_json from the
 * record, for which the library calls to_json by argument-dependent lookup, then dumps it on one
 * line. Keys appear in the order to_json assigns them.
 */
#include "crash/ExceptionInfo.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

void to_json(nlohmann::ordered_json& json, const ExceptionInfo& info) {
    json = nlohmann::ordered_json::object();
    json["time"] = info.time;
    // Missing text is written as null, so these three keys are always present.
    json["logType"] = info.logType ? nlohmann::ordered_json(*info.logType) : nullptr;
    json["stackTrace"] = info.stackTrace ? nlohmann::ordered_json(*info.stackTrace) : nullptr;
    json["logString"] = info.logString ? nlohmann::ordered_json(*info.logString) : nullptr;
    json["roleName"] = info.roleName;
    json["account"] = info.account;
    json["count"] = info.count;
    if (info.nativeCrash) json["nativeCrash"] = true;
    if (info.droppedCount) json["droppedCount"] = info.droppedCount;
    if (info.droppedReports) json["droppedReports"] = info.droppedReports;
    if (info.lastTime) json["lastTime"] = info.lastTime;
    if (!info.reportId.empty()) json["reportId"] = info.reportId;
    if (!info.frames.empty()) {
        // The reference stays valid because no key is added to `json` after it.
        auto& frames = json["frames"] = nlohmann::ordered_json::array();
        for (const auto& frame : info.frames)
            frames.push_back({{"module", frame.module},
                              {"buildId", frame.buildId},
                              {"offset", fmt::format("{:#x}", frame.offset)}});
    }
}

std::string ToJson(const ExceptionInfo& info) {
    // The default error handler would throw on invalid UTF-8.
    return nlohmann::ordered_json(info).dump(-1, ' ', false,
                                             nlohmann::ordered_json::error_handler_t::replace);
}
