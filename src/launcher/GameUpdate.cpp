/*
 * Takes the launcher from its first frame to the choice of a package road. `Start` prepares crash
 * reporting, the SDK and the screen; `Update` then polls until the SDK has answered and a network
 * is reachable, and launches `StartGame`. That sequence reads the configuration, asks the lookup
 * for a content server unless the configuration names a local road, and hands over. The steps
 * communicate through members: `GetCDNPath` leaves its answer in `cdn`, and `showText` carries the
 * status line.
 */
#include "launcher/GameUpdate.h"

#include <chrono>
#include <ctime>

#include "crash/ExceptionCatcher.h"
#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "framework/ui/UIProgress.h"
#include "launcher/Config.h"
#include "platform/base/Errors.h"
#include "platform/base/Utf8Cut.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/io/WebRequest.h"
#include "platform/json/Json.h"
#include "sdk/AndroidBridge.h"
#include "sdk/NormalBridge.h"
#include "sdk/Report.h"
#include "sdk/SDKAnswers.h"
#include "sdk/SDKManager.h"

namespace {

constexpr int LookupAttempts = 3;
// The lookup answer and config.txt come from outside: a larger body, or this long without any data,
// fails the request (a lookup attempt counts as failed, with its log line).
constexpr std::uint64_t MaxAnswerBytes = 1 << 20;
constexpr std::int32_t AnswerStallSeconds = 15;
// How much of a lookup answer its log line quotes.
constexpr std::size_t LoggedAnswerBytes = 1024;

std::shared_ptr<Engine::WebRequest> BoundedGet(std::string url) {
    auto request = Engine::WebRequest::Get(std::move(url));
    request->SetMaxResponseBytes(MaxAnswerBytes);
    request->SetStallTimeout(AnswerStallSeconds);
    return request;
}

// The local time as 100-nanosecond ticks since the start of the year 1, the lookup's cache buster.
std::int64_t LocalTicks() {
    constexpr std::int64_t TicksPerSecond = 10'000'000;
    constexpr std::int64_t TicksAtUnixEpoch = 621'355'968'000'000'000;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, TicksPerSecond>>>(
            now.time_since_epoch());
    // `tm_gmtoff` is in seconds, so it is scaled to ticks: at UTC+8, 28800 seconds add
    // 288,000,000,000.
    return TicksAtUnixEpoch + sinceEpoch.count() +
           static_cast<std::int64_t>(local.tm_gmtoff) * TicksPerSecond;
}

// The native side's "LoginFromBox" notification; it may come at any time, also after the launcher is gone.
void OnLoginFromBox(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    try {
        // A non-zero code leaves `Infos` untouched, so a "1" set earlier stays.
        if (Json::Deserialize<OpenFromBoxData>(*text).ErrorCode == 0)
            SDKManager::Instance().Infos["openFromBox"] = "1";
    } catch (const Base::FormatException& e) {
        Engine::Debug::LogException(e);
    }
}

} // namespace

void GameUpdate::CreateCrashReporter() {
    ExceptionCatcher::Create();
}

void GameUpdate::SetCrashReportAddress(const std::optional<std::string>& address) {
    ExceptionCatcher::SetURL(address);
}

void GameUpdate::Start() {
    // Comes first so that a crash in the SDK or screen setup can already be caught; the upload
    // address follows only after the lookup.
    CreateCrashReporter();
    Engine::Application::SetRunInBackground(true);
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::NeverSleep);

    auto& sdk = SDKManager::Instance();
    sdk.Init();
    sdk.InitBridge([this] { SDKManager::Instance().sdkBridge = CreateBridge(); });
    sdk.RegisterCallBack("LoginFromBox", &OnLoginFromBox);
    // The bridge keeps the callback for good; it reaches this launcher only while it lives.
    sdk.SDKInit("", [self = Engine::Ref<GameUpdate>(this)](const std::optional<std::string>& text) {
        if (self) self->OnSDKInit(text);
    });

    BindScreen();
    // `OnDestroy` removes this same pair of object and method; the two must match, or the bus
    // keeps a listener to a destroyed launcher.
    KX::EventSystem<>::Default().AddListener(KX::KXEvent::OnUpdateTextChanged,
                                             {this, &GameUpdate::OnUpdateInfo});
    LoadBackground();
    showText = "等待网络连接";
}

// A bridge that answers at once can bring this call inside `Start`, before the screen is bound, so
// it touches only the flag and `Infos`.
void GameUpdate::OnSDKInit(const std::optional<std::string>& text) {
    // Set before the answer is examined, so an empty, failed or malformed one still opens the gate
    // in `Update`.
    sdkHasInit = true;
    auto& infos = SDKManager::Instance().Infos;
    if (!text || text->empty()) {
        infos["deviceID"] = "unknown";
        return;
    }
    try {
        const auto data = Json::Deserialize<InitData>(*text);
        // Success without an id stores an empty string, an error code stores "unknown", and text
        // that does not parse leaves the entry as it was.
        infos["deviceID"] = data.ErrorCode == 0 ? data.DeviceId.value_or("") : "unknown";
    } catch (const Base::FormatException& e) {
        Engine::Debug::LogException(e);
    }
}

void GameUpdate::Update() {
    RefreshStatus();
    if (!started && IsNetworkReachability() && sdkHasInit) {
        // Set before the launch and not cleared when the sequence ends, so an early failure does
        // not start it again on the next frame.
        started = true;
        startSequence_ = StartCoroutine(StartGame());
    }
    TurnSpinner();
}

void GameUpdate::OnDestroy() {
    KX::EventSystem<>::Default().RemoveListener(KX::KXEvent::OnUpdateTextChanged,
                                                {this, &GameUpdate::OnUpdateInfo});
    // A pending question is answered "no", so whoever waits on it goes on as after a decline.
    if (auto pending = std::exchange(downloadConfirmSource, nullptr)) pending->TrySetResult(false);
    StopAllCoroutines();
}

Engine::Coroutine GameUpdate::StartGame() {
    KX::Report::ReportAppStart();
    showText = "加载中 10%";

    auto request = BoundedGet(Engine::Application::streamingAssetsPath() + "/config.txt");
    co_await request->SendWebRequest();
    if (request->result() != Engine::WebRequestResult::Success) {
        Engine::Debug::LogError("获取项目配置文件失败:  " + request->error());
        co_return;
    }
    Config::SetInstance(Json::Deserialize<Config>(request->downloadHandler().text()));
    // Dropped here because the coroutine would otherwise hold the finished request through all the
    // waits below.
    request.reset();
    // A copy: the game's code may replace the instance while this sequence waits.
    const Config config = *Config::Instance();

    if (config.resType == 1) {
        packageRoad_ = PackageRoad::EditorSimulation;
        co_await InitLocal();
        co_return;
    }
    if (config.resType == 4) {
        packageRoad_ = PackageRoad::Offline;
        co_await InitLocalOffline();
        co_return;
    }

    showText = "加载中 20%";
    // For identifier "com.example.app" and version "1.2" this appends
    // "?baoming=com.example.app&banben=1.2" to the configured path.
    co_await GetCDNPath(config.getCDNPath.value_or("") + "?baoming=" + Engine::Application::identifier() +
                        "&banben=" + Engine::Application::version());
    // Still empty when no attempt brought an answer; `GetCDNPath` has then already put the failure
    // in `showText`.
    if (!cdn) co_return;

    // Done before the road is chosen, so the offline road picked by the lookup gets the address
    // too.
    SetCrashReportAddress(cdn->bug_report_endpoint);
    if (cdn->type == 1) {
        packageRoad_ = PackageRoad::Offline;
        co_await InitLocalOffline();
        co_return;
    }
    // A missing preference counts as 0 and selects `cdn`; if the selected address is absent, the
    // host becomes an empty string.
    const bool gray = Engine::PlayerPrefs::GetInt("lastservergray", 0) == 1;
    defaultHostServer = (gray ? cdn->gray : cdn->cdn).value_or("");
    playMode = ResourcePlayMode::HostPlayMode;
    packageRoad_ = PackageRoad::Online;
    // Not awaited, unlike the local roads: this sequence ends here while the update flow goes on
    // under its own handle.
    RunUpdateFlow();
}

Engine::Coroutine GameUpdate::GetCDNPath(std::string address) {
    for (int attempt = 1; attempt <= LookupAttempts; ++attempt) {
        // Although `address` already holds a query, the cache buster starts with another "?".
        auto request = BoundedGet(address + "?_=" + std::to_string(LocalTicks()));
        co_await request->SendWebRequest();
        if (request->result() != Engine::WebRequestResult::Success) {
            showText = "获取游戏版本失败 " + request->error();
            Engine::Debug::LogError("获取cdn地址失败:  " + request->error());
            // The last attempt leaves without the pause, so three failures wait only twice.
            if (attempt == LookupAttempts) break;
            Engine::Debug::Log("GetCDNPath retry after 1s");
            request.reset();
            co_await Engine::WaitForSeconds{1.0f};
            continue;
        }
        const std::string body = request->downloadHandler().text();
        cdn = Json::Deserialize<CDN>(body);
        // Only a failed request is retried. An answer that arrives ends the lookup whatever its
        // code, which goes to the status line when it is not 0.
        if (cdn->ErrorCode != 0) {
            showText = "获取游戏版本错误 " + std::to_string(cdn->ErrorCode);
            Engine::Debug::LogError("获取cdn地址错误:  " + std::to_string(cdn->ErrorCode));
        } else {
            Engine::Debug::Log("cdnPath   " + Base::CutUtf8(body, LoggedAnswerBytes));
        }
        co_return;
    }
    // Reached only through the break above; it replaces the last attempt's own error text on the
    // status line.
    showText = "获取游戏版本失败,已超过最大尝试次数";
}

void GameUpdate::OnUpdateInfo(std::string obj) {
    showText = std::move(obj);
}

bool GameUpdate::IsNetworkReachability() {
    const auto reachability = Engine::Application::internetReachability();
    return reachability == Engine::NetworkReachability::ReachableViaCarrierDataNetwork ||
           reachability == Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

void GameUpdate::SetProgress(float progress) {
    // Kept even when the scene has no bar, so `progress()` still reports the latest value.
    progress_ = progress;
    if (progressBar) progressBar->SetProgress(progress);
}

// The platform is chosen when the program is built; a derived launcher can override this to
// install another bridge.
std::shared_ptr<ISDKBridge> GameUpdate::CreateBridge() {
#ifdef __ANDROID__
    return std::make_shared<AndroidBridge>();
#else
    return std::make_shared<NormalBridge>();
#endif
}
