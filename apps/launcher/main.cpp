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

// Integer division gives 16666 microseconds, a little under a sixtieth of a second.
constexpr auto FrameInterval = std::chrono::microseconds(1'000'000 / 60);
// The launcher counts as settled once nothing of it has changed for this long.
constexpr auto SettleTime = std::chrono::seconds(1);

// How the run ended.
enum ExitCode : int {
    // These numbers are what the process returns, and the help text below repeats them, so the two
    // have to be changed together.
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

// A variable that is set but empty is treated as unset. With HOME=/home/u, no XDG_DATA_HOME and
// the identifier app, the result is /home/u/.local/share/kx/app. With neither variable the folder
// depends on where the program was started.
std::filesystem::path DefaultDataFolder(const std::string& identifier) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kx" / identifier;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kx" / identifier;
    return std::filesystem::current_path() / "PersistentData";
}

// /proc/self/exe links to the running program, so the result does not depend on the working
// directory or on how the program was called. If the link cannot be read, the working directory
// stands in.
std::filesystem::path ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// Beside bin/ in a build folder; share/kx/scenes in an installed KX.
std::string DefaultScenesFolder() {
    const std::string scenes = (ProgramFolder().parent_path() / "scenes").string();
    // The build folder's scenes win when both exist. When neither exists the build path is
    // returned anyway, and ConfigureApplication then reports the scene file it cannot find there.
    if (const auto installed = ProgramFolder().parent_path() / "share/kx/scenes";
        !std::filesystem::is_directory(scenes) && std::filesystem::is_directory(installed))
        return installed.string();
    return scenes;
}

// Presses and releases the pointer at the middle of the named object, as a player's finger would.
void Tap(const std::string& objectName) {
    auto* go = Engine::GameObject::Find(objectName);
    if (!go) return;
    // Corners 0 and 2 are taken as opposite ones, so their mean is the middle: (100, 50) and (300,
    // 90) give (200, 70). The cast is unchecked, so the named object must have a RectTransform.
    const auto corners = static_cast<Engine::RectTransform*>(go->transform())->GetWorldCorners();
    Engine::PointerInput::Click(0, {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
}

// What a run that ends before the game entry is still waiting for.
std::string WaitingFor(const GameUpdate* launcher) {
    // The tests go from the most specific reason to the most general, and the first that holds is
    // told. An open question therefore hides a missing network, and the label's text is quoted
    // only when nothing else explains the wait.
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

// What the command line chooses.
struct LauncherOptions {
    // The initial values are the defaults of the options. They are set before AddOptions runs, so
    // capture_default_str can show them in the help.
    Engine::ApplicationSettings settings;
    std::string streamingAssets = "StreamingAssets";
    std::string persistentData;
    std::string scenes = DefaultScenesFolder();
    std::string sprites = (ProgramFolder().parent_path() / "sprites").string();
    std::string network;
    std::string onMobileData;
    std::vector<std::string> manifestKeys;
    // An empty value means the option was not given. RunFrames and FollowLauncher rely on that to
    // tell a run of fixed length from one that ends when the launcher settles.
    std::optional<long long> frames;
    std::optional<double> seconds;
    // Zero means no delay. RunFrames also sets it back to zero once the network has come up.
    double networkAfter = 0;
    std::int64_t maxDownloadRate = 0;
    bool verbose = false;
    std::string logFile;
};

// The options are bound by reference, so the LauncherOptions object must stay in place until
// parsing is over. Only the form of the values is checked here; what needs several values or the
// file system as a whole is left to ConfigureApplication.
void AddOptions(CLI::App& app, LauncherOptions& options) {
    app.footer(ExitCodes);
    // A later option wins, so a script's defaults can be overridden by appending.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--streaming-assets", options.streamingAssets,
                   "the app's read-only files (config.txt, pictures, pks/)")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--persistent-data", options.persistentData,
                   "folder kept across runs: preferences, downloaded packages (default: "
                   "$XDG_DATA_HOME/kx/<identifier>)");
    app.add_option("--scenes", options.scenes, "folder of the scene files Logo.json and Update.json")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--sprites", options.sprites,
                   "the app's built-in sprites the scenes name: each PNG under this folder, by its path "
                   "without .png (a sprite the folder lacks is drawn as a checker, with a warning)")
        ->capture_default_str()
        ->check(CLI::ExistingDirectory);
    app.add_option("--network", options.network, "network reachability (default: what the device says)")
        ->check(CLI::IsMember({"wifi", "mobile", "none"}));
    app.add_option("--network-after", options.networkAfter,
                   "seconds without a network before --network comes up (shows the launcher waiting)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--on-mobile-data", options.onMobileData,
                   "the player's answer when asked before a download on mobile data (default: no answer)")
        ->check(CLI::IsMember({"confirm", "decline"}));
    app.add_option("--manifest-public-key", options.manifestKeys,
                   "hex of an Ed25519 key package manifests may be signed with (kx-pack prints it); repeat it "
                   "to accept several while signing moves to a new key. Without one, package code runs only "
                   "with allowUnsignedCode in config.txt")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check([](const std::string& hex) {
            // For a CLI11 check an empty string means the value is accepted, and any other text is
            // the error shown.
            return PackSys::ParsePublicKey(hex) ? std::string() : "not 64 hex digits (a raw Ed25519 key)";
        });
    app.add_option("--max-download-rate", options.maxDownloadRate,
                   "bytes per second each package download may use (default: no cap)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--identifier", options.settings.identifier, "app identifier")->capture_default_str();
    app.add_option("--app-version", options.settings.version, "app version")->capture_default_str();
    app.add_flag("--verbose", options.verbose, "on a terminal, also show the download's info log lines");
    app.add_option("--log-file", options.logFile,
                   "also write every line printed and every log line to FILE, each after its seconds "
                   "since start");
    app.set_version_flag("--version", "kx-launcher " KX_VERSION);
    auto* length =
        app.add_option_group("run length", "how long to run (default: until the launcher settles)");
    length->add_option("--frames", options.frames, "run this many frames")->check(CLI::PositiveNumber);
    length->add_option("--seconds", options.seconds, "run this many seconds")->check(CLI::PositiveNumber);
    // At most one of the two lengths may be given; with neither, the run ends when the launcher
    // settles.
    length->require_option(0, 1);
}

// The folders, the network and the download settings of the app; false (with the reason printed) when
// the run cannot start. `reachability` becomes the one the network comes up with after --network-after.
bool ConfigureApplication(LauncherOptions& options, std::optional<Engine::NetworkReachability>& reachability) {
    Engine::ApplicationSettings& settings = options.settings;
    // Made absolute, so the path keeps its meaning whatever the working directory is later.
    settings.streamingAssetsPath = std::filesystem::absolute(options.streamingAssets).lexically_normal().string();
    const std::filesystem::path data = options.persistentData.empty()
                                           ? DefaultDataFolder(settings.identifier)
                                           : std::filesystem::path(options.persistentData);
    std::error_code error;
    // A folder that already exists is no error here, so later runs pass through. Using an error
    // code instead of an exception lets the failure be printed and turned into exit code 1.
    std::filesystem::create_directories(data, error);
    if (error) {
        std::cerr << "kx-launcher: cannot create " << data << ": " << error.message() << "\n";
        return false;
    }
    // Both scene files are checked before anything starts, so a missing Update.json shows at once
    // and not only when the logo scene is over.
    for (const char* scene : {"Logo.json", "Update.json"}) {
        if (!std::filesystem::is_regular_file(std::filesystem::path(options.scenes) / scene)) {
            std::cerr << "kx-launcher: no scene file " << (std::filesystem::path(options.scenes) / scene) << "\n";
            return false;
        }
    }
    settings.persistentDataPath = std::filesystem::absolute(data).lexically_normal().string();
    // Without --network none of the three tests matches, and the reachability stays as the
    // settings have it by default.
    if (options.network == "wifi")
        settings.internetReachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    if (options.network == "mobile")
        settings.internetReachability = Engine::NetworkReachability::ReachableViaCarrierDataNetwork;
    if (options.network == "none") settings.internetReachability = Engine::NetworkReachability::NotReachable;
    // Copied before the next line can overwrite it. With --network wifi --network-after 3 the app
    // is configured as not reachable, while the caller keeps the Wi-Fi value to set after three
    // seconds.
    reachability = settings.internetReachability;
    if (options.networkAfter > 0) settings.internetReachability = Engine::NetworkReachability::NotReachable;
    // The settings are handed over only now that all of them are filled in.
    Engine::Application::Configure(settings);
    GameUpdate::SetManifestPublicKeys(options.manifestKeys);
    GameUpdate::SetMaxDownloadRate(options.maxDownloadRate);
    return true;
}

// The log file, the log capture, the screen and the built-in sprites; false (with the reason printed)
// when one of them cannot start.
bool StartOutput(const LauncherOptions& options, Console& console, ScreenOutput& screen) {
    if (!options.logFile.empty() && !console.OpenLogFile(options.logFile)) {
        std::cerr << "kx-launcher: cannot write the log file " << options.logFile << "\n";
        return false;
    }
    console.CaptureLog();
    // The callback holds a reference to console, so console must live until the last screenshot
    // has been written. A window that cannot be opened ends the start here, with the reason
    // already printed by Start.
    if (!screen.Start([&console](const std::string& line) { console.Above(line); })) return false;

    // A --sprites folder given by the user was checked while parsing, but the default one was not.
    // If that is missing, the run goes on without built-in sprites; a sprite that cannot be read
    // does stop it.
    if (std::filesystem::is_directory(options.sprites)) {
        std::string reason;
        if (!LoadBuiltInSprites(options.sprites, reason)) {
            std::cerr << "kx-launcher: a built-in sprite cannot be read: " << reason << "\n";
            return false;
        }
    }
    return true;
}

void StartLogoScene(const std::string& scenes) {
    // Components and scene files are registered by name before the first scene is loaded, because
    // loading is what looks those names up.
    KX::UIComponents::Register();
    Engine::ComponentRegistry::Register<GameUpdate>("GameUpdate");
    Engine::ComponentRegistry::Register<LogoScene>("LogoScene");
    Engine::SceneFile::Register("Logo", std::filesystem::path(scenes) / "Logo.json");
    Engine::SceneFile::Register("Update", std::filesystem::path(scenes) / "Update.json");
    Engine::SceneManager::LoadScene("Logo");
}

// What the frames have seen of the launcher.
struct Run {
    // Empty until the launcher's scene is there, and possibly empty again once the game has
    // replaced it. FollowLauncher tells the two apart by entryStarted.
    Engine::Ref<GameUpdate> launcher;
    bool entryStarted = false;
    bool entered = false;
    std::optional<std::string> entryError;
    bool answered = false;
    // Set only when FollowLauncher ends the run itself; otherwise PrintEnd works out the reason.
    std::optional<std::string> waiting;
};

// Looks at the launcher after a frame and answers its question when told to; false when the run ends
// here, waiting for an answer nobody can give. `changed` tells whether anything shown changed.
bool FollowLauncher(Run& run, Watcher& watcher, const LauncherOptions& options, const ScreenOutput& screen,
                    bool& changed) {
    // Once the game is entered, the game's own scenes may replace the launcher's.
    if (!run.launcher && !run.entryStarted) {
        if (auto* go = Engine::GameObject::Find("GameUpdate")) run.launcher = go->GetComponent<GameUpdate>();
        // Set on each frame without a launcher, found or not, so the time before its scene appears
        // does not count towards settling.
        changed = true;
    }
    // The launcher disappearing after the entry began, with no error noted, is taken as the game
    // having taken over.
    if (!run.launcher && run.entryStarted && !run.entryError) run.entered = true;
    if (!run.launcher) return true;
    GameUpdate& launcher = *run.launcher;
    if (watcher.Look(launcher)) changed = true;
    // Stays true once set, because the launcher may be gone by the next frame and can then no
    // longer be asked.
    run.entryStarted = run.entryStarted || launcher.GameEntered();
    if (launcher.GameEntered() && !launcher.IsGameEntryRunning()) {
        run.entryError = launcher.GameEntryError();
        run.entered = !run.entryError;
    }
    // The answer is given once per question, through the dialog's own buttons.
    if (!launcher.IsDownloadConfirmShown()) run.answered = false;
    if (launcher.IsDownloadConfirmShown() && !run.answered && !options.onMobileData.empty()) {
        // The tap goes through the normal pointer input, so the launcher reacts as it would to a
        // player. answered keeps the next frames from tapping again while the dialog is still
        // shown.
        Tap(options.onMobileData == "confirm" ? "UIButton1" : "UIButton2");
        run.answered = true;
    }
    // Headless, nobody else can answer; a run of its own length still waits until it ends.
    if (launcher.IsDownloadConfirmShown() && options.onMobileData.empty() && !options.frames && !options.seconds &&
        !screen.keepsRunning()) {
        // The reason is kept from this moment, so PrintEnd tells what actually ended the run.
        run.waiting = WaitingFor(&launcher);
        return false;
    }
    return true;
}

// Runs frames on real time until the run's length is over, the app quits or the launcher settles.
Run RunFrames(LauncherOptions& options, std::optional<Engine::NetworkReachability> reachability,
              ScreenOutput& screen, Watcher& watcher) {
    Run run;
    const auto begin = Clock::now();
    // The settling time is counted from the last change, so a launcher that does nothing from the
    // start still gets its full second.
    auto lastChange = begin;
    auto next = begin;
    for (long long frame = 1;; ++frame) {
        Engine::Runtime::Instance().RunFrame();
        // Closing the window only asks the app to quit. The launcher is still looked at for this
        // frame, and the loop ends at the quit test below.
        if (!screen.AfterFrame()) Engine::Application::Quit();
        const auto now = Clock::now();
        // The network comes up on the first frame at or after the chosen time. Setting the option
        // to zero then makes this happen once, so a later change of reachability is not
        // overwritten.
        if (options.networkAfter > 0 && now - begin >= std::chrono::duration<double>(options.networkAfter)) {
            Engine::Application::SetInternetReachability(reachability);
            options.networkAfter = 0;
        }
        bool changed = false;
        const bool goesOn = FollowLauncher(run, watcher, options, screen, changed);
        // Noted before the tests that can end the loop, so a change in this frame counts when
        // settling is tested.
        if (changed) lastChange = now;
        if (!goesOn) break;
        if (Engine::Application::QuitRequested()) break;
        if (options.frames && frame >= *options.frames) break;
        if (options.seconds && now - begin >= std::chrono::duration<double>(*options.seconds)) break;
        // Settling ends only a run without a fixed length and without an open window. If the last
        // change was at 4.0 s, the loop ends at the first frame from 5.0 s on.
        if (!options.frames && !options.seconds && !screen.keepsRunning() && now - lastChange >= SettleTime) break;
        next += FrameInterval;
        // The schedule adds up fixed steps, so small delays do not accumulate. After a frame that
        // overran its slot it restarts from now: when next would be 17 ms but 50 ms have passed,
        // it becomes 50 ms, and the missed frames are not made up in a burst.
        if (next < now) next = now;
        std::this_thread::sleep_until(next);
    }
    return run;
}

// The order decides when several are true. A game that was entered counts as success even if a
// quit followed. A quit comes before the failed download, because closing the failed dialog quits
// while the download has failed as well.
int ExitCodeOf(const Run& run) {
    if (run.entered) return EnteredGame;
    if (run.entryError) return GameEntryFailed;
    if (Engine::Application::QuitRequested()) return QuitByPlayer;
    if (run.launcher && run.launcher->IsDownloadFailedShown()) return DownloadFailed;
    return StillWaiting;
}

// The last line tells how the run ended (a failed entry's error and the failed download were the last).
void PrintEnd(Watcher& watcher, int code, const Run& run) {
    if (code == EnteredGame) watcher.Line("entered the game");
    if (code == QuitByPlayer) watcher.Line("quit by the player");
    // WaitingFor is evaluated even when run.waiting has a value, so it has to accept a null
    // launcher, which it does.
    if (code == StillWaiting)
        watcher.Line("still waiting: for " + run.waiting.value_or(WaitingFor(run.launcher.get())));
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "kx-launcher: the launcher, headless, from the logo scene to the game entry; prints what the "
        "status line shows"};
    LauncherOptions options;
    AddOptions(app, options);
    ScreenOutput screen;
    screen.AddOptions(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // Prints the help or version text and returns the matching code, which is 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "kx-launcher: " << e.what() << "\n"
                  << "usage: kx-launcher [OPTIONS] (--help lists the options and the exit codes)\n";
        return CannotStart;
    }

    std::optional<Engine::NetworkReachability> reachability;
    if (!ConfigureApplication(options, reachability)) return CannotStart;
    // The console is told whether standard output is a terminal; the Watcher draws its progress
    // line only on one.
    Console console(isatty(STDOUT_FILENO) == 1, options.verbose);
    if (!StartOutput(options, console, screen)) return CannotStart;
    StartLogoScene(options.scenes);

    Watcher watcher(console);
    const Run run = RunFrames(options, reachability, screen, watcher);
    // Draws the scene once more, so it has to come before the runtime is reset. It also comes
    // before PrintEnd, so that the lines about screenshots do not follow the line that tells how
    // the run ended.
    screen.Finish();
    const int code = ExitCodeOf(run);
    PrintEnd(watcher, code, run);
    // Exit codes 3 and 5 print no line in PrintEnd, so a progress line could still be open here.
    watcher.Close();
    Engine::Runtime::Reset();
    return code;
}
