// kx-launcher: the app. Sets up the engine, registers the launcher's scenes and components, starts from
// the logo scene and runs the frame loop on real time, printing what the launcher shows as it appears.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "ScreenOutput.h"
#include "Watcher.h"
#include "framework/ui/UIComponents.h"
#include "launcher/GameUpdate.h"
#include "launcher/LogoScene.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/RectTransform.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameInterval = std::chrono::microseconds(1'000'000 / 60);
// The launcher counts as settled once nothing of it has changed for this long.
constexpr auto SettleTime = std::chrono::seconds(1);

// How the run ended.
enum ExitCode : int {
    EnteredGame = 0,
    CannotStart = 1,
    QuitByPlayer = 2,
    DownloadFailed = 3,
    StillWaiting = 4,
};

constexpr const char* ExitCodes = R"(
Exit codes:
  0  the launcher entered the game
  1  the launcher could not start (a folder or scene file is missing)
  2  the player quit (declined the download on mobile data, or closed the failed dialog)
  3  the download failed (the failed dialog is shown)
  4  still waiting when --frames/--seconds ran out or the launcher settled before the game entry
     (no network, no answer to the download question, a failed lookup or configuration read)
)";

std::filesystem::path DefaultDataFolder(const std::string& identifier) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kx" / identifier;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kx" / identifier;
    return std::filesystem::current_path() / "PersistentData";
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// Presses and releases the pointer at the middle of the named object, as a player's finger would.
void Tap(const std::string& objectName) {
    auto* go = Engine::GameObject::Find(objectName);
    if (!go) return;
    const auto corners = static_cast<Engine::RectTransform*>(go->transform())->GetWorldCorners();
    Engine::PointerInput::Click(0, {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kx-launcher: the launcher, headless, from the logo scene to the game entry; prints what the "
        "status line shows"};
    app.footer(ExitCodes);
    // A later option wins, so a script's defaults can be overridden by appending.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    Engine::ApplicationSettings settings;
    std::string streamingAssets = "StreamingAssets";
    std::string persistentData;
    std::string scenes = (ProgramFolder().parent_path() / "scenes").string();
    std::string network;
    std::string onMobileData;
    std::string manifestKey;
    std::optional<long long> frames;
    std::optional<double> seconds;
    double networkAfter = 0;
    app.add_option("--streaming-assets", streamingAssets,
                   "the app's read-only files (config.txt, pictures, pks/)")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--persistent-data", persistentData,
                   "folder kept across runs: preferences, downloaded packages (default: "
                   "$XDG_DATA_HOME/kx/<identifier>)");
    app.add_option("--scenes", scenes, "folder of the scene files Logo.json and Update.json")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--network", network, "network reachability (default: what the device says)")
        ->check(CLI::IsMember({"wifi", "mobile", "none"}));
    app.add_option("--network-after", networkAfter,
                   "seconds without a network before --network comes up (shows the launcher waiting)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--on-mobile-data", onMobileData,
                   "the player's answer when asked before a download on mobile data (default: no answer)")
        ->check(CLI::IsMember({"confirm", "decline"}));
    app.add_option("--manifest-public-key", manifestKey,
                   "hex of the Ed25519 key every package manifest must be signed with (kx-pack prints it)");
    std::int64_t maxDownloadRate = 0;
    app.add_option("--max-download-rate", maxDownloadRate,
                   "bytes per second each package download may use (default: no cap)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--identifier", settings.identifier, "app identifier")->capture_default_str();
    app.add_option("--version", settings.version, "app version")->capture_default_str();
    auto* length =
        app.add_option_group("run length", "how long to run (default: until the launcher settles)");
    length->add_option("--frames", frames, "run this many frames")->check(CLI::PositiveNumber);
    length->add_option("--seconds", seconds, "run this many seconds")->check(CLI::PositiveNumber);
    length->require_option(0, 1);
    ScreenOutput screen;
    screen.AddOptions(app);
    CLI11_PARSE(app, argc, argv);

    settings.streamingAssetsPath = std::filesystem::absolute(streamingAssets).lexically_normal().string();
    const std::filesystem::path data = persistentData.empty() ? DefaultDataFolder(settings.identifier)
                                                              : std::filesystem::path(persistentData);
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error) {
        std::cerr << "kx-launcher: cannot create " << data << ": " << error.message() << "\n";
        return CannotStart;
    }
    for (const char* scene : {"Logo.json", "Update.json"}) {
        if (!std::filesystem::is_regular_file(std::filesystem::path(scenes) / scene)) {
            std::cerr << "kx-launcher: no scene file " << (std::filesystem::path(scenes) / scene) << "\n";
            return CannotStart;
        }
    }
    settings.persistentDataPath = std::filesystem::absolute(data).lexically_normal().string();
    if (network == "wifi")
        settings.internetReachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    if (network == "mobile")
        settings.internetReachability = Engine::NetworkReachability::ReachableViaCarrierDataNetwork;
    if (network == "none") settings.internetReachability = Engine::NetworkReachability::NotReachable;
    const auto reachability = settings.internetReachability;
    if (networkAfter > 0) settings.internetReachability = Engine::NetworkReachability::NotReachable;
    Engine::Application::Configure(settings);
    GameUpdate::SetManifestPublicKey(manifestKey);
    GameUpdate::SetMaxDownloadRate(maxDownloadRate);
    if (!screen.Start()) return CannotStart;

    KX::UIComponents::Register();
    Engine::ComponentRegistry::Register<GameUpdate>("GameUpdate");
    Engine::ComponentRegistry::Register<LogoScene>("LogoScene");
    Engine::SceneFile::Register("Logo", std::filesystem::path(scenes) / "Logo.json");
    Engine::SceneFile::Register("Update", std::filesystem::path(scenes) / "Update.json");
    Engine::SceneManager::LoadScene("Logo");

    Watcher watcher(isatty(STDOUT_FILENO) == 1);
    Engine::Ref<GameUpdate> launcher;
    bool entered = false;
    bool answered = false;
    const auto begin = Clock::now();
    auto lastChange = begin;
    auto next = begin;
    for (long long frame = 1;; ++frame) {
        Engine::Runtime::Instance().RunFrame();
        if (!screen.AfterFrame()) Engine::Application::Quit();
        const auto now = Clock::now();
        if (networkAfter > 0 && now - begin >= std::chrono::duration<double>(networkAfter)) {
            Engine::Application::SetInternetReachability(reachability);
            networkAfter = 0;
        }
        // Once the game is entered, the game's own scenes may replace the launcher's.
        if (!launcher && !entered) {
            if (auto* go = Engine::GameObject::Find("GameUpdate")) launcher = go->GetComponent<GameUpdate>();
            lastChange = now;
        }
        if (launcher) {
            if (watcher.Look(*launcher)) lastChange = now;
            entered = entered || launcher->GameEntered();
            // The answer is given once per question, through the dialog's own buttons.
            if (!launcher->IsDownloadConfirmShown()) answered = false;
            if (launcher->IsDownloadConfirmShown() && !answered && !onMobileData.empty()) {
                Tap(onMobileData == "confirm" ? "UIButton1" : "UIButton2");
                answered = true;
            }
        }
        if (Engine::Application::QuitRequested()) break;
        if (frames && frame >= *frames) break;
        if (seconds && now - begin >= std::chrono::duration<double>(*seconds)) break;
        if (!frames && !seconds && !screen.keepsRunning() && now - lastChange >= SettleTime) break;
        next += FrameInterval;
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    screen.Finish();
    watcher.Close();
    int code = StillWaiting;
    if (entered)
        code = EnteredGame;
    else if (Engine::Application::QuitRequested())
        code = QuitByPlayer;
    else if (launcher && launcher->IsDownloadFailedShown())
        code = DownloadFailed;
    Engine::Runtime::Reset();
    return code;
}
