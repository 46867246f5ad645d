#pragma once
// The load of one asset by address, synchronous (done when returned) or asynchronous (done later on the
// main thread). It holds the asset, and the bundle it came from, until it is released.
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/packages/AssetBundle.h"
#include "platform/packages/PackageOperation.h"
#include "platform/packages/TextAsset.h"

namespace PackSys {

class KX_API AssetHandle final : public PackageOperation {
public:
    const std::string& Address() const { return address_; }
    // The asset, or null while loading, after a failure or after Release.
    std::shared_ptr<TextAsset> AssetObject() const { return asset_; }
    bool IsValid() const { return !released_; }
    void Release();

private:
    friend class AssetPackage;
    explicit AssetHandle(std::string address) : address_(std::move(address)) {}
    void Loaded(std::shared_ptr<TextAsset> asset, std::shared_ptr<AssetBundle> bundle);
    void LoadFailed(std::string error) { Fail(std::move(error)); }

    std::string address_;
    std::shared_ptr<TextAsset> asset_;
    std::shared_ptr<AssetBundle> bundle_;
    bool released_ = false;
};

using AssetHandlePtr = std::shared_ptr<AssetHandle>;

} // namespace PackSys
