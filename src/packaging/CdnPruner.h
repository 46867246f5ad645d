#pragma once
// Removes old versions from a CDN output that kx-pack publishes into: per package the live version (the
// one its version file names) and the newest others up to `keep` stay; then every bundle and delta that no
// kept manifest of any package names goes. Bundles shared between packages stay while one of them names it.
#include <filesystem>
#include <vector>

#include "platform/base/Export.h"

struct KX_API PruneResult {
    std::vector<std::filesystem::path> removed;
};

// Raises Base::ArgumentException for keep < 1 or a folder that is no CDN output, Base::FormatException
// for a kept manifest that cannot be read (nothing is removed then).
KX_API PruneResult PruneCdn(const std::filesystem::path& cdn, int keep);
