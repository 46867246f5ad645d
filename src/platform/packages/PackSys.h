#pragma once
// The asset-package manager: packages by name, a default package for loads that name none.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/packages/AssetHandle.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/Settings.h"

namespace PackSys {

// Raises Base::InvalidOperationException when already initialised, Base::ArgumentException for a bad key.
KX_API void Initialize(Settings settings);
KX_API bool IsInitialized();
// Cancels downloads and forgets every package.
KX_API void Destroy();

// Raises Base::ArgumentException for an unsafe or taken name.
KX_API std::shared_ptr<AssetPackage> CreatePackage(const std::string& packageName);
KX_API std::shared_ptr<AssetPackage> GetPackage(const std::string& packageName);
KX_API void SetDefaultPackage(std::shared_ptr<AssetPackage> package);

// Loads from the default package.
KX_API AssetHandlePtr LoadAssetSync(const std::string& address);
KX_API AssetHandlePtr LoadAssetAsync(const std::string& address, uint32_t priority = 0);

} // namespace PackSys
