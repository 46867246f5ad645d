#pragma once
// Restores a manifest stored as a gzip stream. Never raises: on a failure (for example bytes that are
// not gzip) it logs the error and hands the input back unchanged, so a plain manifest still loads.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API UnCompressService final : public PackSys::IManifestRestoreServices {
public:
    // A restored manifest larger than its limit is refused as damaged input before it is all inflated.
    // Absolute: about a million assets with 60-byte addresses. Relative: manifests (names, hashes) do not
    // compress better than this, while a crafted stream inflates up to about 1000 times its size.
    static constexpr size_t MaxRestoredSize = size_t{64} << 20;
    static constexpr size_t MaxInflationRatio = 128;
    static constexpr size_t RestoredLimit(size_t storedSize) {
        return std::min(MaxRestoredSize, std::max<size_t>(storedSize, 1) * MaxInflationRatio);
    }

    std::vector<uint8_t> RestoreManifest(const std::vector<uint8_t>& fileData) override;
};
