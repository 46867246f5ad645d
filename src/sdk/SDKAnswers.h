#pragma once
// Answer payloads of the native SDK that the system itself reads; member names match without regard
// to case.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Export.h"
#include "platform/json/Json.h"

// The answer to "SDKInit".
struct KX_API InitData {
    std::int32_t ErrorCode = 0;
    std::optional<std::string> DeviceId;

    friend void from_json(const Json::Node& value, InitData& data) {
        const Json::Reader reader(value, Json::Match::IgnoreCase, "InitData");
        reader.Read("ErrorCode", data.ErrorCode);
        reader.Read("DeviceId", data.DeviceId);
    }
};

// The "LoginFromBox" notification: `ErrorCode` 0 when the app was opened from the box.
struct KX_API OpenFromBoxData {
    std::int32_t ErrorCode = 0;

    friend void from_json(const Json::Node& value, OpenFromBoxData& data) {
        const Json::Reader reader(value, Json::Match::IgnoreCase, "OpenFromBoxData");
        reader.Read("ErrorCode", data.ErrorCode);
    }
};
