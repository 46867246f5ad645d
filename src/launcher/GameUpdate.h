#pragma once
// The launcher component of the scene "Update". Its start prepares the process, initialises the native
// SDK and binds the screen; every frame it shows the status and, on the first frame at which the SDK has
// answered and the network is reachable, launches the start sequence once: the app-start report,
// "config.txt", the content-server lookup and the hand-over to one of the three asset-package roads.
//
// The screen (binding, background picture, status label, spinner), the package roads and the crash
// reporter come from other parts of the launcher; this class calls them at their points through the
// protected hooks below, whose own bodies do only what is stated there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/CDN.h"
#include "launcher/ResourcePlayMode.h"
#include "platform/base/Export.h"
#include "platform/engine/async/Coroutine.h"
#include "platform/engine/async/Task.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/packages/AssetPackage.h"
#include "sdk/ISDKBridge.h"

class KX_API GameUpdate : public Engine::Behaviour {
public:
    // Which package road the start sequence handed over to.
    enum class PackageRoad { None, EditorSimulation, Offline, Online };

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The start sequence; launched by the per-frame gate, at most once.
    Engine::Coroutine StartGame();
    // The lookup, three attempts one second apart; leaves the answer in `cdn`.
    Engine::Coroutine GetCDNPath(std::string address);
    // Listener of event 50 on the bus `Default`: how other code writes the status line.
    void OnUpdateInfo(std::string obj);
    // Reachable through the carrier's data network or a local network.
    static bool IsNetworkReachability();
    // The fraction (0 to 1) the progress bar shows.
    void SetProgress(float progress);
    float progress() const noexcept { return progress_; }

    // A code file by its address in "BasePackage": the copy of that file name in the streaming assets if
    // there is one, else the package's; absent when neither has it.
    Engine::Task<std::optional<std::vector<uint8_t>>> LoadDllBytes(std::string path);
    // Unscrambles a code image in place (scrambling is its own inverse).
    static std::vector<uint8_t>& Decryption(std::vector<uint8_t>& bytes);
    // The byte kx-pack scrambles code images with.
    static constexpr uint8_t CodeScrambleByte = 0x5A;

    PackageRoad packageRoad() const noexcept { return packageRoad_; }
    bool IsStartSequenceRunning() const { return startSequence_.IsRunning(); }

    std::string showText = "请稍后...";
    bool started = false;
    bool sdkHasInit = false;
    std::optional<CDN> cdn;
    ResourcePlayMode playMode = ResourcePlayMode::EditorSimulateMode;
    std::string defaultHostServer;
    // "BasePackage" (code and metadata, handed to the game) and "DefaultPackage" (the rest).
    std::shared_ptr<PackSys::AssetPackage> basePackage;
    std::shared_ptr<PackSys::AssetPackage> package;
    // The launcher scene's input event object, switched off when the game entry fails.
    Engine::Ref<Engine::GameObject> eventSystemObj;

protected:
    // The SDK bridge the start installs: `AndroidBridge` on Android, `NormalBridge` elsewhere, which
    // answers every call at once.
    virtual std::shared_ptr<ISDKBridge> CreateBridge();

    // The crash reporter: made first at start; given its upload address from the lookup answer.
    virtual void CreateCrashReporter();
    virtual void SetCrashReportAddress(const std::optional<std::string>& address);

    // The screen: bound at start, background picture loading started after the status listener;
    // every frame the status is shown before the gate and the spinner turned after it.
    virtual void BindScreen() {}
    virtual void LoadBackground() {}
    virtual void RefreshStatus() {}
    virtual void TurnSpinner() {}

    // The package roads. These bodies only log that the road is not available in this build.
    virtual Engine::Coroutine InitLocal();
    virtual Engine::Coroutine InitLocalOffline();
    virtual void RunUpdateFlow();

    // The game entry that ends every package road; started without awaiting, it runs on by itself.
    virtual void EnterGame();
    Engine::Task<> EnterGameAsync();

private:
    void OnSDKInit(const std::optional<std::string>& text);

    float progress_ = 0.0f;
    PackageRoad packageRoad_ = PackageRoad::None;
    Engine::CoroutineHandle startSequence_;
};
