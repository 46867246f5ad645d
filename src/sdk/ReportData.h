#pragma once
// The analytics events and their payloads. Each is written as compact JSON with its members in the
// order declared here.
#include <cstdint>
#include <string>

#include "platform/base/Export.h"
#include "platform/json/Json.h"

namespace KX {

class KX_API ReportEvent {
public:
    static constexpr const char* App_start = "app_start";
    static constexpr const char* Hot_update_start = "hot_update_start";
    static constexpr const char* Hot_update_finish = "hot_update_finish";
    static constexpr const char* Create_role = "create_role";
    static constexpr const char* Game_login = "game_login";
};

// The envelope handed to the SDK. `eventData` is the payload's JSON text, so it arrives as an escaped
// string inside the envelope.
struct KX_API ReportData {
    std::string eventType;
    std::string eventData;

    friend void to_json(Json::Value& value, const ReportData& data) {
        value = Json::Value::object();
        value["eventType"] = data.eventType;
        value["eventData"] = data.eventData;
    }
};

struct KX_API Report_AppStart_Data {
    // 1 on the first start after installation (or after the stored preferences were cleared), else 0.
    std::int32_t is_new = 0;

    friend void to_json(Json::Value& value, const Report_AppStart_Data& data) {
        value = Json::Value::object();
        value["is_new"] = data.is_new;
    }
};

struct KX_API Report_HotUpdateFinish_Data {
    // Whole MiB downloaded and whole seconds taken, both truncated.
    std::int32_t update_size = 0;
    std::int32_t updatetime = 0;

    friend void to_json(Json::Value& value, const Report_HotUpdateFinish_Data& data) {
        value = Json::Value::object();
        value["update_size"] = data.update_size;
        value["updatetime"] = data.updatetime;
    }
};

struct KX_API EmptyData {
    friend void to_json(Json::Value& value, const EmptyData&) { value = Json::Value::object(); }
};

} // namespace KX
