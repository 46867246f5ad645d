#pragma once
// The index of a lazily loaded config table: where each key's record lies in the blob.
#include <cstdint>
#include <unordered_map>

#include "platform/base/Export.h"

namespace KX {

class KX_API LazyFileInfo {
public:
    // One index record, decoded.
    struct FileInfo {
        std::int32_t offset = 0;      // absolute offset of the record's gzip group in the blob
        std::int32_t len = 0;         // compressed length of the group
        std::int32_t valueOffset = 0; // the record's payload inside the decompressed group
        std::int32_t valueLen = 0;
    };

    std::unordered_map<std::int32_t, FileInfo> lazyFileInfo;
};

} // namespace KX
