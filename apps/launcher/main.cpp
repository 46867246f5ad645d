// kx-launcher: the app. Sets up the engine, registers the launcher scene and its component, and runs the
// frame loop on real time, printing each new status text of the launcher as it appears.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "launcher/GameUpdate.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/io/Application.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto FrameInterval = std::chrono::microseconds(1'000'000 / 60);
// The launcher counts as settled once nothing of it has changed for this long.
constexpr auto SettleTime = std::chrono::seconds(1);

std::filesystem::path DefaultDataFolder(const std::string& identifier) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kx" / identifier;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kx" / identifier;
    return std::filesystem::current_path() / "PersistentData";
}

const char* RoadName(GameUpdate::PackageRoad road) {
    switch (road) {
    case GameUpdate::PackageRoad::EditorSimulation:
        return "editor simulation (InitLocal)";
    case GameUpdate::PackageRoad::Offline:
        return "offline (InitLocalOffline)";
    case GameUpdate::PackageRoad::Online:
        return "online (RunUpdateFlow)";
    case GameUpdate::PackageRoad::None:
        break;
    }
    return "none";
}

std::string ProgressBar(float fraction) {
    constexpr int Width = 30;
    const float clamped = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
    const int filled = static_cast<int>(clamped * Width + 0.5f);
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(Width - filled), '.') + "] " +
           std::to_string(static_cast<int>(clamped * 100 + 0.5f)) + "%";
}

// Prints what changed on the launcher since the last frame; tells whether anything did.
class Watcher {
public:
    bool Look(const GameUpdate& launcher) {
        bool changed = false;
        const auto stamp = [] {
            char text[32];
            std::snprintf(text, sizeof text, "[%7.2fs] ", Engine::Time::realtimeSinceStartup());
            return std::string(text);
        };
        if (launcher.showText != status_) {
            status_ = launcher.showText;
            std::cout << stamp() << status_ << std::endl;
            changed = true;
        }
        if (launcher.progress() != progress_) {
            progress_ = launcher.progress();
            std::cout << stamp() << ProgressBar(progress_) << std::endl;
            changed = true;
        }
        if (launcher.packageRoad() != road_) {
            road_ = launcher.packageRoad();
            std::cout << stamp() << "road: " << RoadName(road_) << std::endl;
            changed = true;
        }
        return changed || launcher.IsStartSequenceRunning();
    }

private:
    std::string status_;
    float progress_ = 0;
    GameUpdate::PackageRoad road_ = GameUpdate::PackageRoad::None;
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"kx-launcher: the launcher, headless; prints each new status text"};
    Engine::ApplicationSettings settings;
    std::string streamingAssets = "StreamingAssets";
    std::string persistentData;
    std::string network;
    std::optional<long long> frames;
    std::optional<double> seconds;
    double networkAfter = 0;
    app.add_option("--streaming-assets", streamingAssets, "the app's read-only files (config.txt)")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--persistent-data", persistentData,
                   "folder kept across runs (default: $XDG_DATA_HOME/kx/<identifier>)");
    app.add_option("--network", network, "network reachability (default: what the device says)")
        ->check(CLI::IsMember({"wifi", "mobile", "none"}));
    app.add_option("--network-after", networkAfter,
                   "seconds without a network before --network comes up (shows the launcher waiting)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--identifier", settings.identifier, "app identifier")->capture_default_str();
    app.add_option("--version", settings.version, "app version")->capture_default_str();
    auto* length =
        app.add_option_group("run length", "how long to run (default: until the launcher settles)");
    length->add_option("--frames", frames, "run this many frames")->check(CLI::PositiveNumber);
    length->add_option("--seconds", seconds, "run this many seconds")->check(CLI::PositiveNumber);
    length->require_option(0, 1);
    CLI11_PARSE(app, argc, argv);

    settings.streamingAssetsPath = std::filesystem::absolute(streamingAssets).lexically_normal().string();
    const std::filesystem::path data = persistentData.empty() ? DefaultDataFolder(settings.identifier)
                                                              : std::filesystem::path(persistentData);
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error) {
        std::cerr << "kx-launcher: cannot create " << data << ": " << error.message() << "\n";
        return 1;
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

    Engine::ComponentRegistry::Register<GameUpdate>("GameUpdate");
    Engine::Ref<GameUpdate> launcher;
    Engine::SceneManager::RegisterScene("Update", [&launcher](Engine::Scene&) {
        launcher = Engine::GameObject::Create("GameUpdate")->AddComponent<GameUpdate>();
    });
    Engine::SceneManager::LoadScene("Update");

    Watcher watcher;
    const auto begin = Clock::now();
    auto lastChange = begin;
    auto next = begin;
    for (long long frame = 1;; ++frame) {
        Engine::Runtime::Instance().RunFrame();
        const auto now = Clock::now();
        if (networkAfter > 0 && now - begin >= std::chrono::duration<double>(networkAfter)) {
            Engine::Application::SetInternetReachability(reachability);
            networkAfter = 0;
        }
        if (launcher && watcher.Look(*launcher)) lastChange = now;
        if (Engine::Application::QuitRequested()) break;
        if (frames && frame >= *frames) break;
        if (seconds && now - begin >= std::chrono::duration<double>(*seconds)) break;
        if (!frames && !seconds && now - lastChange >= SettleTime) break;
        next += FrameInterval;
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    Engine::Runtime::Reset();
    return Engine::Application::exitCode();
}
