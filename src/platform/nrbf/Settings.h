#pragma once
// Bounds on what one payload may make the decoder (and the registry's builder) do.
#include <cstddef>

#include "platform/base/Export.h"

namespace Nrbf {

struct KX_API Settings {
    // Records nested inside records while decoding, and values read by value inside each other while
    // building. References between objects do not nest, so this never limits how long a chain may be.
    int maxDepth = 64;
    // Members, array elements and message arguments over the whole payload; each costs 16 bytes.
    std::size_t maxValues = std::size_t{1} << 23;

    // What tables and deserializers use unless given their own; set once at start, read from any thread.
    static Settings Default();
    static void SetDefault(const Settings& settings);
};

} // namespace Nrbf
