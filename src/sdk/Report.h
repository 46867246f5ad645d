#pragma once
// Analytics events for the native publishing SDK. Each is one JSON envelope sent through
// `SDKManager::CallNavive` under the function name "Report", without a callback; nothing is awaited.
#include <cstdint>

#include "platform/base/Export.h"

namespace KX {

class KX_API Report {
public:
    // Reads and then clears the first-start flag, the preference "tz_first_start".
    static void ReportAppStart();
    static void ReportHotUpdateStart();
    static void ReportHotUpdateEnd(std::int32_t hotUpdateTime, std::int32_t hotUpdateSize);
    static void ReportCreateRole();
    static void ReportStartGame();
};

} // namespace KX
