#pragma once
// Restores a manifest stored as a gzip stream. Never raises: on a failure (for example bytes that are
// not gzip) it logs the error and hands the input back unchanged, so a plain manifest still loads.
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API UnCompressService final : public PackSys::IManifestRestoreServices {
public:
    // A restored manifest larger than this is refused as damaged input.
    static constexpr size_t MaxRestoredSize = size_t{512} << 20;

    std::vector<uint8_t> RestoreManifest(const std::vector<uint8_t>& fileData) override;
};
