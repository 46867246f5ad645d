/*
 * Turns each event into JSON twice, payload first and then the envelope holding that text, and
 * hands it to the SDK manager.
 */
#include "sdk/Report.h"

#include "platform/engine/io/PlayerPrefs.h"
#include "sdk/ReportData.h"
#include "sdk/SDKManager.h"

namespace KX {

namespace {

constexpr const char* FirstStartKey = "tz_first_start";

template <class Payload> void Send(const char* eventType, const Payload& payload) {
    const ReportData data{eventType, Json::Serialize(payload)};
    SDKManager::Instance().CallNavive("Report", Json::Serialize(data));
}

} // namespace

void Report::ReportAppStart() {
    // A missing flag reads as 1, so it must be cleared only after this read; later starts then
    // report 0.
    Send(ReportEvent::App_start, Report_AppStart_Data{Engine::PlayerPrefs::GetInt(FirstStartKey, 1)});
    Engine::PlayerPrefs::SetInt(FirstStartKey, 0);
}

void Report::ReportHotUpdateStart() {
    Send(ReportEvent::Hot_update_start, EmptyData{});
}

void Report::ReportHotUpdateEnd(std::int32_t hotUpdateTime, std::int32_t hotUpdateSize) {
    // The payload declares size before time, the reverse of the parameters; both are integers, so
    // a swap would still compile.
    Send(ReportEvent::Hot_update_finish, Report_HotUpdateFinish_Data{hotUpdateSize, hotUpdateTime});
}

void Report::ReportCreateRole() {
    Send(ReportEvent::Create_role, EmptyData{});
}

void Report::ReportStartGame() {
    Send(ReportEvent::Game_login, EmptyData{});
}

} // namespace KX
