// The game entry: AOT metadata images, then the Bind and Game code images, then the game's registration
// method with the base package. A failure ends the entry where it happens; the task is not awaited, so
// its error is logged as uncaught with its stack trace and kept for `GameEntryError`, and the screen stays
// as it was set at the start.
#include <string_view>

#include "launcher/GameUpdate.h"

#include "launcher/Config.h"
#include "crash/NativeCrashHandler.h"
#include "packaging/PackageDescription.h"
#include "platform/base/Errors.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/io/WebRequest.h"
#include "platform/hotupdate/Assembly.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/RuntimeApi.h"

namespace {

static_assert(GameUpdate::CodeScrambleByte == PackageDescription::DefaultScrambleByte,
              "the launcher unscrambles code images with the byte kx-pack scrambles them with");

constexpr const char* AotListPath = "Assets/ResourcesAB/AOTAssembly/allaot.txt";
constexpr const char* AotFolder = "Assets/ResourcesAB/AOTAssembly/";
constexpr const char* BindDllPath = "Assets/ResourcesAB/Code/Bind.dll.bytes";
constexpr const char* BindPdbPath = "Assets/ResourcesAB/Code/Bind.pdb.bytes";
constexpr const char* GameDllPath = "Assets/ResourcesAB/Code/Game.dll.bytes";
constexpr const char* GamePdbPath = "Assets/ResourcesAB/Code/Game.pdb.bytes";

Engine::Task<std::vector<uint8_t>> LoadBytesAsync(const std::shared_ptr<PackSys::AssetPackage>& package,
                                                  const std::string& address) {
    auto handle = package->LoadAssetAsync(address, 0);
    co_await handle;
    auto asset = handle->AssetObject();
    const std::string error = handle->Error();
    handle->Release();
    if (!asset) throw Base::IOException(error.empty() ? "no asset " + address : error);
    co_return asset->bytes();
}

std::vector<std::string_view> AotNames(std::string_view list) {
    std::vector<std::string_view> names;
    for (size_t begin = 0; begin <= list.size();) {
        size_t end = list.find('|', begin);
        if (end == std::string_view::npos) end = list.size();
        if (end > begin) names.push_back(list.substr(begin, end - begin));
        begin = end + 1;
    }
    return names;
}

std::vector<uint8_t> Required(std::optional<std::vector<uint8_t>> bytes, const char* path) {
    if (!bytes) throw Base::IOException(std::string("the code file ") + path + " was found nowhere");
    return std::move(*bytes);
}

} // namespace

// Code from a package runs only if the manifest that listed it was signed by one of the app's keys; the
// streaming assets are the app's own and need no such check. An app without keys verifies nothing, so it
// runs no package code unless the development setting says so.
void GameUpdate::RequireVerifiedCode() {
    if (!basePackage) throw Base::InvalidOperationException("BasePackage is not set");
    if (basePackage->RequiresSignedManifest()) {
        if (!basePackage->ManifestVerified())
            throw Base::InvalidOperationException("the code of " + basePackage->PackageName() +
                                                  " is not run: its manifest is not verified");
        return;
    }
    const auto& config = Config::Instance();
    const bool allowed = packageRoad_ == PackageRoad::EditorSimulation || (config && config->allowUnsignedCode);
    if (!allowed)
        throw Base::InvalidOperationException(
            "the code of " + basePackage->PackageName() +
            " is not run: the app has no manifest public key to verify it with (allowUnsignedCode is for "
            "development only)");
    if (unsignedCodeWarned_) return;
    unsignedCodeWarned_ = true;
    Engine::Debug::LogWarning("allowUnsignedCode: the code of " + basePackage->PackageName() +
                              " runs unverified; an app shipped like this runs whatever its server sends");
}

void GameUpdate::EnterGame() {
    EnterGameAsync();
}

Engine::Task<> GameUpdate::EnterGameAsync() {
    // Cleared however the entry ends, also when the launcher is gone by then.
    struct Running {
        Engine::Ref<GameUpdate> launcher;
        explicit Running(GameUpdate* l) : launcher(l) { launcher->gameEntryRunning_ = true; }
        ~Running() {
            if (launcher) launcher->gameEntryRunning_ = false;
        }
    } running(this);

    // A failure is kept for whoever watches the launcher and escapes on, to be logged with its trace.
    try {
        Engine::Debug::Log("更新完毕");
        SwitchOffEventSystem();
        showText = "加载中 100%";

        RequireVerifiedCode();
        const auto listBytes = co_await LoadBytesAsync(basePackage, AotListPath);
        const std::string list(listBytes.begin(), listBytes.end());
        for (std::string_view name : AotNames(list)) {
            const auto image = co_await LoadBytesAsync(basePackage, AotFolder + std::string(name) + ".bytes");
            HotUpdate::RuntimeApi::LoadMetadataForAOTAssembly(image,
                                                              HotUpdate::HomologousImageMode::SuperSet);
        }

        auto bindDll = Required(co_await LoadDllBytes(BindDllPath), BindDllPath);
        const auto bindPdb = co_await LoadDllBytes(BindPdbPath);
        auto gameDll = Required(co_await LoadDllBytes(GameDllPath), GameDllPath);
        const auto gamePdb = co_await LoadDllBytes(GamePdbPath);

        static const std::vector<uint8_t> noSymbols;
        HotUpdate::Assembly::Load("Bind", Decryption(bindDll), bindPdb.value_or(noSymbols));
        const auto game = HotUpdate::Assembly::Load("Game", Decryption(gameDll), gamePdb.value_or(noSymbols));
        // A native crash in the game's code is then placed in its image.
        NativeCrashHandler::RefreshModules();

        const HotUpdate::Value instance = game->GetType("Game").GetProperty("Instance").GetValue();
        const HotUpdate::Type* type = HotUpdate::Type::Of(instance);
        if (!type) throw HotUpdate::TargetException("Game.Instance gave no object of a loaded type");
        type->GetMethod("RegisterModulesAsync").Invoke(instance, {basePackage});
    } catch (const std::exception& e) {
        if (running.launcher) running.launcher->gameEntryError_ = Base::DescribeException(e);
        throw;
    }
}

Engine::Task<std::optional<std::vector<uint8_t>>> GameUpdate::LoadDllBytes(std::string path) {
    const std::string fileName = path.substr(path.rfind('/') + 1);
    auto request = Engine::WebRequest::Get(Engine::Application::streamingAssetsPath() + "/" + fileName);
    co_await request->SendWebRequest();
    if (request->result() == Engine::WebRequestResult::Success) co_return request->downloadHandler().data();
    request.reset();

    RequireVerifiedCode();
    auto handle = basePackage->LoadAssetSync(path);
    if (!handle) co_return std::nullopt;
    auto asset = handle->AssetObject();
    handle->Release();
    if (!asset) co_return std::nullopt;
    co_return asset->bytes();
}

std::vector<uint8_t>& GameUpdate::Decryption(std::vector<uint8_t>& bytes) {
    for (auto& byte : bytes)
        byte ^= CodeScrambleByte;
    return bytes;
}
