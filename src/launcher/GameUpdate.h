#pragma once
// The launcher component of the scene "Update". Its start prepares the process, initialises the native
// SDK and binds the screen; every frame it shows the status and, on the first frame at which the SDK has
// answered and the network is reachable, launches the start sequence once: the app-start report,
// "config.txt", the content-server lookup and the hand-over to one of the three asset-package roads.
// The roads bring "BasePackage" and "DefaultPackage" up to date (online: manifest update and download,
// asking the player first on mobile data) and end in the game entry.
//
// The package flow runs as this component's own resumable sequences, so the launcher's teardown stops
// it at its current wait; nothing of it outlives the component.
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
#include "platform/engine/async/TaskCompletionSource.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/DownloadRecords.h"
#include "sdk/ISDKBridge.h"

namespace KX {
class UIButton;
class UIImage;
class UILabel;
class UINode;
class UIProgress;
class UIRawImage;
} // namespace KX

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
    bool IsUpdateFlowRunning() const { return updateFlow_.IsRunning(); }
    // The game entry has been called (at the end of a road).
    bool GameEntered() const noexcept { return gameEntered_; }
    // The game entry is still loading code (it ends after the game's registration method was called, or
    // on its first failure).
    bool IsGameEntryRunning() const noexcept { return gameEntryRunning_; }
    // How the game entry failed ("TypeName: message", as the log shows it); absent while it has not.
    const std::optional<std::string>& GameEntryError() const noexcept { return gameEntryError_; }
    // The last progress record of the running or last download.
    const std::optional<PackSys::DownloadProgressData>& downloadProgress() const noexcept {
        return downloadProgress_;
    }

    // Screen operations.
    void ShowDownloadConfirm(bool show);
    void SetDownloadText(const std::string& text);
    void ShowDownloadFailed();
    bool IsDownloadConfirmShown() const;
    bool IsDownloadFailedShown() const;
    void SwitchOffEventSystem();
    // Yields true when the player confirmed, false when the player declined or the launcher went away.
    // The waiter resumes on a later main-thread turn, never inside the click that answered.
    Engine::Task<bool> WaitForDownloadConfirmation();
    void OnBtnConfirmDownloadClick();
    void OnBtnCancelDownloadClick();
    void OnBtnDownloadFailedConfirmClick();

    // The package flow's steps (online road).
    Engine::Coroutine InitializePackage(std::shared_ptr<PackSys::AssetPackage> assetPackage);
    Engine::Coroutine UpdateOnePackage(std::shared_ptr<PackSys::AssetPackage> assetPackage);
    Engine::Coroutine UpdatePackageManifest(std::shared_ptr<PackSys::AssetPackage> assetPackage);
    PackSys::DownloaderPtr CreateDownloader(const std::shared_ptr<PackSys::AssetPackage>& assetPackage);
    Engine::Coroutine DownloadPackageResources(std::shared_ptr<PackSys::AssetPackage> assetPackage);
    void OnDownloadProgress(const PackSys::DownloadProgressData& data);
    static void OnDownloadError(const PackSys::DownloadErrorData& data);
    void ClearOldVersions(PackSys::AssetPackage& assetPackage) const;
    // The package has a manifest in use (from an earlier run or the app) and every file its download
    // step would fetch is present.
    bool HasCompleteInstall(const std::shared_ptr<PackSys::AssetPackage>& assetPackage);

    // True from the start of the online flow until a failure or cancellation of it.
    static bool IsReady();
    static void SetIsReady(bool value);
    // Hex of the Ed25519 public keys a manifest may be signed with (several while signing moves to a new
    // key); none: manifests are not verified, and package code runs only with `allowUnsignedCode`.
    static const std::vector<std::string>& ManifestPublicKeys();
    static void SetManifestPublicKeys(std::vector<std::string> hex);
    // Bytes per second each package download may use over all its transfers; 0: no cap.
    static std::int64_t MaxDownloadRate();
    static void SetMaxDownloadRate(std::int64_t bytesPerSecond);

    std::string showText = "请稍后...";
    bool started = false;
    bool sdkHasInit = false;
    std::optional<CDN> cdn;
    ResourcePlayMode playMode = ResourcePlayMode::EditorSimulateMode;
    std::string defaultHostServer;
    // "BasePackage" (code and metadata, handed to the game) and "DefaultPackage" (the rest).
    std::shared_ptr<PackSys::AssetPackage> basePackage;
    std::shared_ptr<PackSys::AssetPackage> package;
    // The launcher scene's input event object, switched off at the game entry.
    Engine::Ref<Engine::GameObject> eventSystemObj;

    // The screen, bound by name at start.
    Engine::Ref<KX::UINode> downloadConfirm;
    Engine::Ref<KX::UILabel> labDownloadText;
    Engine::Ref<KX::UIButton> btnCancelDownload;
    Engine::Ref<KX::UIButton> btnConfirmDownload;
    Engine::Ref<KX::UINode> downloadFailed;
    Engine::Ref<KX::UIButton> btnDownloadFailedConfirm;
    Engine::Ref<KX::UIRawImage> imgBG;
    Engine::Ref<KX::UIProgress> progressBar;
    Engine::Ref<KX::UILabel> labUpdate;
    Engine::Ref<KX::UIImage> imgCircle;

    // The player confirmed a mobile-data download in this run; later downloads do not ask again.
    bool isSelectDownload = false;
    // The pending question while the confirmation dialog waits.
    std::shared_ptr<Engine::TaskCompletionSource<bool>> downloadConfirmSource;

    // Files the downloader fetches at once, and its retries for a failed file.
    std::int32_t downloadingMaxNum = 10;
    std::int32_t failedTryAgain = 3;
    // Previous versions whose cached bundles stay after an update, as bases for the next deltas.
    std::int32_t keptPreviousVersions = PackSys::AssetPackage::DefaultKeptPreviousVersions;

protected:
    // The SDK bridge the start installs: `AndroidBridge` on Android, `NormalBridge` elsewhere, which
    // answers every call at once.
    virtual std::shared_ptr<ISDKBridge> CreateBridge();

    // The crash reporter: made first at start; given its upload address from the lookup answer.
    virtual void CreateCrashReporter();
    virtual void SetCrashReportAddress(const std::optional<std::string>& address);

    // The screen: bound at start, background picture loading started after the status listener;
    // every frame the status is shown before the gate and the spinner turned after it.
    virtual void BindScreen();
    virtual void LoadBackground();
    virtual void RefreshStatus();
    virtual void TurnSpinner();
    // Ends the app; the player's way out of the confirmation and failed dialogs.
    virtual void QuitApp();

    // The package roads, run to their end by the start sequence (local) or started by it (online).
    virtual Engine::Coroutine InitLocal();
    virtual Engine::Coroutine InitLocalOffline();
    virtual void RunUpdateFlow();

    // The game entry that ends every package road; started without awaiting, it runs on by itself.
    virtual void EnterGame();
    Engine::Task<> EnterGameAsync();

private:
    void OnSDKInit(const std::optional<std::string>& text);
    Engine::Coroutine LoadBgAsync();
    Engine::Coroutine UpdateFlow();
    Engine::Coroutine InitLocalPackage(std::shared_ptr<PackSys::AssetPackage> assetPackage,
                                       PackSys::InitializeParameters parameters);
    void Enter();
    static void InitializePackSys();
    // Raises unless the base package's code may run (see GameEntry.cpp).
    void RequireVerifiedCode();

    float progress_ = 0.0f;
    PackageRoad packageRoad_ = PackageRoad::None;
    bool unsignedCodeWarned_ = false;
    Engine::CoroutineHandle startSequence_;
    Engine::CoroutineHandle updateFlow_;
    bool gameEntered_ = false;
    bool gameEntryRunning_ = false;
    std::optional<std::string> gameEntryError_;
    std::optional<PackSys::DownloadProgressData> downloadProgress_;
};
