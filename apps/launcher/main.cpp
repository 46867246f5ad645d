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

#include "BuiltInSprites.h"
#include "Console.h"
#include "ScreenOutput.h"
#include "Watcher.h"
#include "framework/ui/UIComponents.h"
#include "framework/ui/UILabel.h"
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
#include "platform/packages/ManifestSignature.h"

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
    GameEntryFailed = 5,
};

constexpr const char* ExitCodes = R"(
Exit codes:
  0  the launcher entered the game: the game's code is loaded and started
  1  the launcher could not start: a wrong option, a missing folder or scene file (the reason and the
     usage are printed)
  2  the player quit (declined the download on mobile data, or closed the failed dialog)
  3  the download failed (the failed dialog is shown)
  4  still waiting when --frames/--seconds ran out or the launcher settled before the game entry; the
     last line says what for (a network, an answer to the download question on mobile data, which
     headless needs --on-mobile-data, the lookup or the configuration read)
  5  the game entry failed; the last line is its error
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

// What a run that ends before the game entry is still waiting for.
std::string WaitingFor(const GameUpdate* launcher) {
    if (!launcher) return "the launcher scene";
    if (launcher->IsDownloadConfirmShown())
        return "an answer to the question whether to download on mobile data (headless, "
               "--on-mobile-data confirm or decline gives it)";
    if (launcher->IsGameEntryRunning()) return "the game entry, which is still loading code";
    if (launcher->IsUpdateFlowRunning() && launcher->downloadProgress()) return "the download to end";
    if (Engine::Application::internetReachability() == Engine::NetworkReachability::NotReachable)
        return "a network";
    const std::string shown = launcher->labUpdate ? launcher->labUpdate->LabelText() : std::string();
    return "the launcher, which stopped at \"" + shown +
           "\" (a failed lookup or configuration read logs why)";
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
    // Beside bin/ in a build folder; share/kx/scenes in an installed KX.
    std::string scenes = (ProgramFolder().parent_path() / "scenes").string();
    if (const auto installed = ProgramFolder().parent_path() / "share/kx/scenes";
        !std::filesystem::is_directory(scenes) && std::filesystem::is_directory(installed))
        scenes = installed.string();
    std::string sprites = (ProgramFolder().parent_path() / "sprites").string();
    std::string network;
    std::string onMobileData;
    std::vector<std::string> manifestKeys;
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
    app.add_option("--sprites", sprites,
                   "the app's built-in sprites the scenes name: each PNG under this folder, by its path "
                   "without .png (a sprite the folder lacks is drawn as a checker, with a warning)")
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
    app.add_option("--manifest-public-key", manifestKeys,
                   "hex of an Ed25519 key package manifests may be signed with (kx-pack prints it); repeat it "
                   "to accept several while signing moves to a new key. Without one, package code runs only "
                   "with allowUnsignedCode in config.txt")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check([](const std::string& hex) {
            return PackSys::ParsePublicKey(hex) ? std::string() : "not 64 hex digits (a raw Ed25519 key)";
        });
    std::int64_t maxDownloadRate = 0;
    app.add_option("--max-download-rate", maxDownloadRate,
                   "bytes per second each package download may use (default: no cap)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--identifier", settings.identifier, "app identifier")->capture_default_str();
    app.add_option("--app-version", settings.version, "app version")->capture_default_str();
    bool verbose = false;
    app.add_flag("--verbose", verbose, "on a terminal, also show the download's info log lines");
    std::string logFile;
    app.add_option("--log-file", logFile,
                   "also write every line printed and every log line to FILE, each after its seconds "
                   "since start");
    app.set_version_flag("--version", "kx-launcher " KX_VERSION);
    auto* length =
        app.add_option_group("run length", "how long to run (default: until the launcher settles)");
    length->add_option("--frames", frames, "run this many frames")->check(CLI::PositiveNumber);
    length->add_option("--seconds", seconds, "run this many seconds")->check(CLI::PositiveNumber);
    length->require_option(0, 1);
    ScreenOutput screen;
    screen.AddOptions(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "kx-launcher: " << e.what() << "\n"
                  << "usage: kx-launcher [OPTIONS] (--help lists the options and the exit codes)\n";
        return CannotStart;
    }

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
    GameUpdate::SetManifestPublicKeys(manifestKeys);
    GameUpdate::SetMaxDownloadRate(maxDownloadRate);
    Console console(isatty(STDOUT_FILENO) == 1, verbose);
    if (!logFile.empty() && !console.OpenLogFile(logFile)) {
        std::cerr << "kx-launcher: cannot write the log file " << logFile << "\n";
        return CannotStart;
    }
    console.CaptureLog();
    if (!screen.Start([&console](const std::string& line) { console.Above(line); })) return CannotStart;

    if (std::filesystem::is_directory(sprites)) {
        std::string reason;
        if (!LoadBuiltInSprites(sprites, reason)) {
            std::cerr << "kx-launcher: a built-in sprite cannot be read: " << reason << "\n";
            return CannotStart;
        }
    }
    KX::UIComponents::Register();
    Engine::ComponentRegistry::Register<GameUpdate>("GameUpdate");
    Engine::ComponentRegistry::Register<LogoScene>("LogoScene");
    Engine::SceneFile::Register("Logo", std::filesystem::path(scenes) / "Logo.json");
    Engine::SceneFile::Register("Update", std::filesystem::path(scenes) / "Update.json");
    Engine::SceneManager::LoadScene("Logo");

    Watcher watcher(console);
    Engine::Ref<GameUpdate> launcher;
    bool entryStarted = false;
    bool entered = false;
    std::optional<std::string> entryError;
    bool answered = false;
    std::optional<std::string> waiting;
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
        if (!launcher && !entryStarted) {
            if (auto* go = Engine::GameObject::Find("GameUpdate")) launcher = go->GetComponent<GameUpdate>();
            lastChange = now;
        }
        if (!launcher && entryStarted && !entryError) entered = true;
        if (launcher) {
            if (watcher.Look(*launcher)) lastChange = now;
            entryStarted = entryStarted || launcher->GameEntered();
            if (launcher->GameEntered() && !launcher->IsGameEntryRunning()) {
                entryError = launcher->GameEntryError();
                entered = !entryError;
            }
            // The answer is given once per question, through the dialog's own buttons.
            if (!launcher->IsDownloadConfirmShown()) answered = false;
            if (launcher->IsDownloadConfirmShown() && !answered && !onMobileData.empty()) {
                Tap(onMobileData == "confirm" ? "UIButton1" : "UIButton2");
                answered = true;
            }
            // Headless, nobody else can answer; a run of its own length still waits until it ends.
            if (launcher->IsDownloadConfirmShown() && onMobileData.empty() && !frames && !seconds &&
                !screen.keepsRunning()) {
                waiting = WaitingFor(launcher.get());
                break;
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
    int code = StillWaiting;
    if (entered)
        code = EnteredGame;
    else if (entryError)
        code = GameEntryFailed;
    else if (Engine::Application::QuitRequested())
        code = QuitByPlayer;
    else if (launcher && launcher->IsDownloadFailedShown())
        code = DownloadFailed;
    // The last line tells how the run ended (a failed entry's error and the failed download were the last).
    if (code == EnteredGame) watcher.Line("entered the game");
    if (code == QuitByPlayer) watcher.Line("quit by the player");
    if (code == StillWaiting)
        watcher.Line("still waiting: for " + waiting.value_or(WaitingFor(launcher.get())));
    watcher.Close();
    Engine::Runtime::Reset();
    return code;
}
