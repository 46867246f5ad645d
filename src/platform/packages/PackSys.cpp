/*
 * Holds the process-wide settings, the packages by name and the default package, and forwards
 * loads without a package name to that default. Initialize must come first, since CreatePackage
 * hands the stored settings to each new package; SetDefaultPackage must then be given a package
 * before LoadAssetSync or LoadAssetAsync can work. Destroy empties all of this state, after which
 * Initialize may be called again.
 */
#include "platform/packages/PackSys.h"

#include <map>
#include <optional>

#include "platform/base/Errors.h"
#include "platform/engine/io/Application.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/PathRules.h"

namespace PackSys {

namespace {

struct Manager {
    std::optional<Settings> settings;
    std::map<std::string, std::shared_ptr<AssetPackage>> packages;
    // Set apart from the map: creating a package does not make it the default.
    std::shared_ptr<AssetPackage> defaultPackage;
};

Manager& TheManager() {
    static Manager manager;
    return manager;
}

AssetPackage& DefaultPackage() {
    auto& manager = TheManager();
    if (!manager.defaultPackage) throw Base::InvalidOperationException("PackSys has no default package");
    return *manager.defaultPackage;
}

} // namespace

void Initialize(Settings settings) {
    auto& manager = TheManager();
    if (manager.settings) throw Base::InvalidOperationException("PackSys is already initialised");
    // The checks all run before the settings are stored at the end, so a throw leaves PackSys
    // uninitialised and Initialize can be called again.
    for (const auto& key : settings.manifestPublicKeys)
        if (!ParsePublicKey(key))
            throw Base::ArgumentException("the manifest public key \"" + key +
                                          "\" is not 64 hex digits (a raw Ed25519 key)");
    if (settings.streamingAssetsPath.empty())
        settings.streamingAssetsPath = Engine::Application::streamingAssetsPath();
    if (settings.persistentDataPath.empty())
        settings.persistentDataPath = Engine::Application::persistentDataPath();
    if (!IsSafeName(settings.rootFolderName))
        throw Base::ArgumentException("unsafe root folder name: " + settings.rootFolderName);
    manager.settings = std::move(settings);
}

bool IsInitialized() {
    return TheManager().settings.has_value();
}

void Destroy() {
    auto& manager = TheManager();
    // Downloads are cancelled explicitly because a caller may still hold a shared pointer to a
    // package; clearing the map would then neither destroy the package nor stop its transfers.
    for (auto& [name, package] : manager.packages)
        package->CancelDownloads();
    manager.packages.clear();
    manager.defaultPackage.reset();
    manager.settings.reset();
}

std::shared_ptr<AssetPackage> CreatePackage(const std::string& packageName) {
    auto& manager = TheManager();
    if (!manager.settings) throw Base::InvalidOperationException("PackSys is not initialised");
    if (!IsSafeName(packageName)) throw Base::ArgumentException("unsafe package name: " + packageName);
    if (manager.packages.count(packageName))
        throw Base::ArgumentException("package already exists: " + packageName);
    auto package = std::make_shared<AssetPackage>(packageName, *manager.settings);
    // Registered only once the constructor has succeeded, so a throw there leaves the name free.
    manager.packages.emplace(packageName, package);
    return package;
}

std::shared_ptr<AssetPackage> GetPackage(const std::string& packageName) {
    auto& manager = TheManager();
    auto it = manager.packages.find(packageName);
    return it == manager.packages.end() ? nullptr : it->second;
}

void SetDefaultPackage(std::shared_ptr<AssetPackage> package) {
    // A null pointer clears the default; the next load through it then throws
    // InvalidOperationException.
    TheManager().defaultPackage = std::move(package);
}

AssetHandlePtr LoadAssetSync(const std::string& address) {
    return DefaultPackage().LoadAssetSync(address);
}

AssetHandlePtr LoadAssetAsync(const std::string& address, uint32_t priority) {
    return DefaultPackage().LoadAssetAsync(address, priority);
}

} // namespace PackSys
