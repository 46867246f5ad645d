// The three package roads: online (manifest update and download against the content server), offline
// (built-in files only) and editor simulation. Each ends in the game entry.
#include "launcher/GameUpdate.h"

#include <algorithm>

#include "launcher/Config.h"
#include "launcher/FileOffsetDecryption.h"
#include "launcher/RemoteServices.h"
#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/PackSys.h"

namespace {

constexpr int PackSysTimeout = 60;
constexpr const char* BasePackageName = "BasePackage";
constexpr const char* DefaultPackageName = "DefaultPackage";

// These three belong to the process, not to a launcher component, so they keep their values when
// the component is destroyed.
bool gIsReady = false;
std::vector<std::string> gManifestPublicKeys;
std::int64_t gMaxDownloadRate = 0;

using PackSys::FileSystemParameters;
using PackSys::OperationStatus;

// The content server has no version file for a package the launcher asks for by its fixed name: a
// setup fault with one explanation, told in one line rather than as a failure with a stack.
class MissingPackageException : public Base::Exception {
public:
    MissingPackageException(const std::string& name, const std::string& error)
        : Exception(name + " is not on the content server (" + error +
                    "). The launcher asks for two packages by fixed names: \"" + BasePackageName +
                    "\" (the game's code) and \"" + DefaultPackageName +
                    "\" (the game's data); pack the game's packages under these names.") {}
};

} // namespace

bool GameUpdate::IsReady() {
    return gIsReady;
}

void GameUpdate::SetIsReady(bool value) {
    gIsReady = value;
}

const std::vector<std::string>& GameUpdate::ManifestPublicKeys() {
    return gManifestPublicKeys;
}

void GameUpdate::SetManifestPublicKeys(std::vector<std::string> hex) {
    gManifestPublicKeys = std::move(hex);
}

std::int64_t GameUpdate::MaxDownloadRate() {
    return gMaxDownloadRate;
}

// Negative rates become 0, which means no cap: -5 is stored as 0. CreateDownloader reads the
// value, so a change reaches the downloaders made afterwards.
void GameUpdate::SetMaxDownloadRate(std::int64_t bytesPerSecond) {
    gMaxDownloadRate = std::max<std::int64_t>(0, bytesPerSecond);
}

// Each road calls this before it creates its packages. The settings receive a copy of the keys, so
// SetManifestPublicKeys has to be called earlier to have an effect on them.
void GameUpdate::InitializePackSys() {
    PackSys::Settings settings;
    settings.manifestPublicKeys = gManifestPublicKeys;
    PackSys::Initialize(std::move(settings));
}

// The flag is set before the entry starts, and the entry is not awaited: GameEntered() can be true
// while IsGameEntryRunning() is too.
void GameUpdate::Enter() {
    gameEntered_ = true;
    EnterGame();
}

void GameUpdate::RunUpdateFlow() {
    updateFlow_ = StartCoroutine(UpdateFlow());
}

// Brings "BasePackage" fully up to date before "DefaultPackage" is even created. An exception from
// any awaited step skips the rest and arrives in the handlers below, so the game is entered only
// when both packages came through.
Engine::Coroutine GameUpdate::UpdateFlow() {
    // Nothing below runs in the frame that launched the flow.
    co_await Engine::NextFrame{};
    SetIsReady(true);
    showText = "加载中 40%";
    SetProgress(0.4f);
    try {
        InitializePackSys();
        basePackage = PackSys::CreatePackage(BasePackageName);
        co_await InitializePackage(basePackage);
        co_await UpdateOnePackage(basePackage);
        package = PackSys::CreatePackage(DefaultPackageName);
        co_await InitializePackage(package);
        co_await UpdateOnePackage(package);
        showText = "加载中 60%";
        // A download may have moved the same bar up to 1 for its own package, so this can set it
        // back.
        SetProgress(0.6f);
        // Read again because SetIsReady is public: other code can withdraw readiness during the
        // waits, and the flow then ends without entering the game.
        if (IsReady()) Enter();
    } catch (const Base::OperationCanceledException& e) {
        // Declining was the player's own choice, so there is no failed dialog. This handler and
        // the next must stay ahead of the one for std::exception, which would otherwise take their
        // exceptions.
        SetIsReady(false);
        Engine::Debug::LogWarning(std::string("资源更新已取消：") + e.what());
    } catch (const MissingPackageException& e) {
        SetIsReady(false);
        ShowDownloadFailed();
        Engine::Debug::LogWarning(e.what());
    } catch (const std::exception& e) {
        SetIsReady(false);
        // Needed for failures that open no dialog themselves, such as those of InitializePackage;
        // for the others the dialog is simply shown again.
        ShowDownloadFailed();
        Engine::Debug::LogException(e);
    }
}

Engine::Coroutine GameUpdate::InitializePackage(std::shared_ptr<PackSys::AssetPackage> assetPackage) {
    // The host address must be in defaultHostServer by now. Without a kept configuration the list
    // of further roots is empty.
    auto remote = std::make_shared<RemoteServices>(
        defaultHostServer, defaultHostServer,
        Config::Instance() ? Config::Instance()->contentRoots : std::vector<std::string>{});
    auto decryption = std::make_shared<FileOffsetDecryption>();
    // Host mode combines two file systems, the app's built-in files and the download cache. Both
    // open bundles through the same decryption object, since the leading bytes are present in
    // either place.
    PackSys::HostPlayModeParameters parameters{FileSystemParameters::Buildin(decryption),
                                               FileSystemParameters::Cache(remote, decryption)};
    // Set on both file systems, each with a service object of its own; a change to how manifests
    // are processed has to be made for both.
    parameters.cacheFileSystemParameters.AddParameter(FileSystemParameters::MANIFEST_SERVICES,
                                                      std::make_shared<UnCompressService>());
    parameters.buildinFileSystemParameters.AddParameter(FileSystemParameters::MANIFEST_SERVICES,
                                                        std::make_shared<UnCompressService>());
    auto operation = assetPackage->InitializeAsync(parameters);
    co_await operation;
    if (operation->Status() != OperationStatus::Succeed)
        throw Base::Exception("PackSys package initialize failed: " + operation->Error());
    Engine::Debug::Log(Base::Format("[UpdateLauncher] PackSys initialized. package:{0} mode:{1}",
                                    assetPackage->PackageName(), ToString(playMode)));
}

Engine::Coroutine GameUpdate::UpdateOnePackage(std::shared_ptr<PackSys::AssetPackage> assetPackage) {
    // The manifest comes first because the download step plans its files from the manifest in use.
    co_await UpdatePackageManifest(assetPackage);
    co_await DownloadPackageResources(assetPackage);
}

// Asks the server for the current version, then fetches the manifest of exactly that version. Each
// failure opens the failed dialog and throws, except the fallback to an installed version.
Engine::Coroutine GameUpdate::UpdatePackageManifest(std::shared_ptr<PackSys::AssetPackage> assetPackage) {
    auto version = assetPackage->RequestPackageVersionAsync(true, PackSysTimeout);
    co_await version;
    if (version->Status() != OperationStatus::Succeed) {
        ShowDownloadFailed();
        // Tells a package the server does not have from other failures such as a timeout;
        // UpdateFlow logs the two differently.
        if (version->VersionMissing())
            throw MissingPackageException(assetPackage->PackageName(), version->Error());
        throw Base::Exception("Request package version failed: " + version->Error());
    }
    auto update = assetPackage->UpdatePackageManifestAsync(version->PackageVersion(), PackSysTimeout);
    co_await update;
    if (update->Status() != OperationStatus::Succeed) {
        // A release whose manifest has not reached the content server: a player with a complete install
        // plays that rather than being locked out until the server catches up.
        if (update->ManifestMissing() && HasCompleteInstall(assetPackage)) {
            Engine::Debug::LogWarning(Base::Format(
                "[UpdateLauncher] The content server has no manifest for {0} version {1} yet; starting the "
                "installed version {2}.",
                assetPackage->PackageName(), version->PackageVersion(), assetPackage->GetPackageVersion()));
            // A normal return, so UpdateOnePackage goes on to the download step. That finds no
            // files missing, as HasCompleteInstall has just established, and ends early.
            co_return;
        }
        ShowDownloadFailed();
        throw Base::Exception("Update package manifest failed: " + update->Error());
    }
    Engine::Debug::Log("[UpdateLauncher] Package manifest updated. version:" + version->PackageVersion());
}

// An empty version means no manifest is in use, and the test stops there without planning a
// download. The downloader made here only counts files and is dropped without being started.
bool GameUpdate::HasCompleteInstall(const std::shared_ptr<PackSys::AssetPackage>& assetPackage) {
    return !assetPackage->GetPackageVersion().empty() &&
           CreateDownloader(assetPackage)->TotalDownloadCount() == 0;
}

Engine::Coroutine GameUpdate::InitLocalOffline() {
    InitializePackSys();
    // The game entry loads its code from "BasePackage", so the offline road brings it up from the
    // built-in files too, before "DefaultPackage".
    basePackage = PackSys::CreatePackage(BasePackageName);
    package = PackSys::CreatePackage(DefaultPackageName);
    PackSys::SetDefaultPackage(package);
    // The packages are initialised one after the other, and each gets its own parameters and
    // service objects. Both waits are over before the game is entered.
    for (const auto& each : {basePackage, package}) {
        auto buildin = FileSystemParameters::Buildin(std::make_shared<FileOffsetDecryption>());
        buildin.AddParameter(FileSystemParameters::DISABLE_CATALOG_FILE, true);
        PackSys::OfflinePlayModeParameters parameters{buildin};
        parameters.buildinFileSystemParameters.AddParameter(FileSystemParameters::MANIFEST_SERVICES,
                                                            std::make_shared<UnCompressService>());
        co_await InitLocalPackage(each, parameters);
    }
    SetProgress(1.0f);
    Enter();
}

// Follows the order of the offline road but reads from the simulation folders, so it attaches
// neither a decryption nor a manifest service.
Engine::Coroutine GameUpdate::InitLocal() {
    InitializePackSys();
    basePackage = PackSys::CreatePackage(BasePackageName);
    package = PackSys::CreatePackage(DefaultPackageName);
    PackSys::SetDefaultPackage(package);
    // Named, not temporaries of the awaiting expression: GCC 12 destroys those twice in a coroutine.
    PackSys::EditorSimulateModeParameters baseParameters{
        FileSystemParameters::Editor("Bundles/Android/BasePackage/Simulate")};
    co_await InitLocalPackage(basePackage, baseParameters);
    PackSys::EditorSimulateModeParameters defaultParameters{
        FileSystemParameters::Editor("Bundles/Android/DefaultPackage/Simulate")};
    co_await InitLocalPackage(package, defaultParameters);
    SetProgress(1.0f);
    Enter();
}

// Shared by the offline and editor roads: initialise, read the version, then load that version's
// manifest. Unlike the online steps, it logs a failed status instead of throwing.
Engine::Coroutine GameUpdate::InitLocalPackage(std::shared_ptr<PackSys::AssetPackage> assetPackage,
                                               PackSys::InitializeParameters parameters) {
    auto initialization = assetPackage->InitializeAsync(parameters);
    co_await initialization;
    if (initialization->Status() == OperationStatus::Succeed) {
        Engine::Debug::Log("资源包初始化成功！");
    } else {
        // Only the offline road puts this on the status line; the editor road leaves it to the
        // log.
        if (packageRoad_ == PackageRoad::Offline) showText = "资源包初始化失败";
        Engine::Debug::LogError("资源包初始化失败：" + initialization->Error());
    }
    auto version = assetPackage->RequestPackageVersionAsync(true, PackSysTimeout);
    co_await version;
    if (version->Status() != OperationStatus::Succeed) Engine::Debug::LogError(version->Error());
    // Takes the version from the previous step, so the two requests cannot be swapped or run side
    // by side.
    co_await assetPackage->UpdatePackageManifestAsync(version->PackageVersion(), PackSysTimeout);
}
