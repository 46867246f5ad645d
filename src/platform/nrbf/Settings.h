#pragma once
// Bounds on what one payload may make the decoder (and the registry's builder) do.
#include <cstddef>

#include "platform/base/Export.h"

namespace Nrbf {

struct KX_API Settings {
    // Records nested inside records while decoding, and objects nested inside objects while building.
    int maxDepth = 64;
    // Members, array elements and message arguments over the whole payload; each costs 16 bytes.
    std::size_t maxValues = std::size_t{1} << 23;
};

} // namespace Nrbf
