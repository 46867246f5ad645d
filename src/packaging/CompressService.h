#pragma once
// Build side: stores a manifest as one gzip stream (default level). Never raises: on a failure it logs
// the error and hands the manifest back uncompressed.
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API CompressService final : public PackSys::IManifestProcessServices {
public:
    std::vector<uint8_t> ProcessManifest(const std::vector<uint8_t>& fileData) override;
};
