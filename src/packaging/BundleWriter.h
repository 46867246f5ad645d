#pragma once
// Build side: writes one bundle file (leading offset, header, table of contents, asset bytes; see
// docs/formats.md), streaming each asset from its source file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Sha256.h"

struct KX_API BundleEntrySource {
    std::string address;
    std::filesystem::path file;
    // Code images are stored with every byte exclusive-or'd with the scrambling byte.
    bool scramble = false;
};

struct KX_API WrittenBundle {
    uint64_t fileSize = 0;
    PackSys::Sha256Digest fileHash{};
    uint32_t fileCRC = 0;
};

// Raises Base::IOException when a source cannot be read or the bundle cannot be written.
KX_API WrittenBundle WriteBundle(const std::filesystem::path& output,
                                 const std::vector<BundleEntrySource>& entries, uint64_t leadingOffset,
                                 uint8_t scrambleByte);
