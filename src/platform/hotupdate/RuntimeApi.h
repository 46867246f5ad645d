#pragma once
// Metadata images: shared libraries loaded for the whole process (their symbols visible to every later
// image) before the code images that rely on them.
#include <cstdint>
#include <span>

#include "platform/base/Export.h"

namespace HotUpdate {

// The metadata image may hold more than the app's own ahead-of-time code; the one mode this runtime has.
enum class HomologousImageMode { SuperSet };

enum class LoadImageErrorCode { Ok, BadImage, LoadFailed };

class KX_API RuntimeApi {
public:
    // Loads the image for the rest of the process; the code tells why one was refused.
    static LoadImageErrorCode LoadMetadataForAOTAssembly(std::span<const uint8_t> image,
                                                         HomologousImageMode mode);
};

} // namespace HotUpdate
