/*
 * Releasing drops asset and bundle; a load that finishes afterwards still succeeds, but leaves the
 * handle empty.
 */
#include "platform/packages/AssetHandle.h"

namespace PackSys {

void AssetHandle::Release() {
    released_ = true;
    asset_.reset();
    bundle_.reset();
}

void AssetHandle::Loaded(std::shared_ptr<TextAsset> asset, std::shared_ptr<AssetBundle> bundle) {
    if (!released_) {
        asset_ = std::move(asset);
        bundle_ = std::move(bundle);
    }
    Succeed();
}

} // namespace PackSys
