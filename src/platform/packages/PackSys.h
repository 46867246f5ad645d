#pragma once
// The asset-package manager: packages by name, a default package for loads that name none.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/packages/AssetHandle.h"
#include "platform/packages/AssetPackage.h"

namespace PackSys {

struct Settings {
    // Read-only files shipped with the app, and the app's own writable folder; empty: the app's own.
    std::filesystem::path streamingAssetsPath;
    std::filesystem::path persistentDataPath;
    // The folder under both that holds the packages' built-in files and caches.
    std::string rootFolderName = "pks";
    // Hex of a raw Ed25519 public key. When set, every manifest must carry a valid signature by it.
    std::string manifestPublicKey;
};

// Raises Base::InvalidOperationException when already initialised, Base::ArgumentException for a bad key.
void Initialize(Settings settings);
bool IsInitialized();
// Cancels downloads and forgets every package.
void Destroy();

// Raises Base::ArgumentException for an unsafe or taken name.
std::shared_ptr<AssetPackage> CreatePackage(const std::string& packageName);
std::shared_ptr<AssetPackage> GetPackage(const std::string& packageName);
void SetDefaultPackage(std::shared_ptr<AssetPackage> package);

// Loads from the default package.
AssetHandlePtr LoadAssetSync(const std::string& address);
AssetHandlePtr LoadAssetAsync(const std::string& address, uint32_t priority = 0);

} // namespace PackSys
