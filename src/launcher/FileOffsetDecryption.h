#pragma once
// Opens the launcher's bundle files, built-in or downloaded, past the fixed number of bytes the build
// tooling writes in front of each bundle's data.
#include <cstdint>
#include <memory>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API FileOffsetDecryption final : public PackSys::IDecryptionServices {
public:
    // The leading bytes of every bundle file; kx-pack writes the same number.
    static std::uint64_t GetFileOffset();

    std::shared_ptr<PackSys::AssetBundle> LoadAssetBundle(const PackSys::DecryptFileInfo& fileInfo) override;
    std::shared_ptr<PackSys::AssetBundleCreateRequest>
    LoadAssetBundleAsync(const PackSys::DecryptFileInfo& fileInfo) override;
    // Not offered: raises Base::NotImplementedException.
    std::shared_ptr<PackSys::AssetBundle>
    LoadAssetBundleFallback(const PackSys::DecryptFileInfo& fileInfo) override;
};
