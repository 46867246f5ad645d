#pragma once
// The content-server lookup answer. Read as the serializer reads: member names match without regard to
// case and unknown members are ignored; written with the members in the order declared here.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Export.h"
#include "platform/json/Json.h"

struct KX_API CDN {
    // 0 for success; any other value is shown to the player as an error code.
    std::int32_t ErrorCode = 0;
    // Root of the content server, and of the alternative one used when "lastservergray" is 1.
    std::optional<std::string> cdn;
    std::optional<std::string> gray;
    // 1: run offline from the built-in assets; anything else: update online.
    std::int32_t type = 0;
    // Where crash reports go.
    std::optional<std::string> bug_report_endpoint;

    friend KX_API void from_json(const Json::Node& value, CDN& record);
    friend KX_API void to_json(Json::Value& value, const CDN& record);
};
