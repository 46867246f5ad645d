#pragma once
// Binary deltas between two versions of a bundle: one zstd frame made in patch-from mode, the old bundle
// being the prefix the frame refers back to (see docs/formats.md). kx-pack makes them; the downloader
// applies them into a staging file and trusts the result only after its SHA-256 matched the manifest.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

// The delta that turns `base` into `target`. Raises Base::IOException when zstd refuses.
KX_API std::vector<uint8_t> MakeBundleDelta(std::span<const uint8_t> base, std::span<const uint8_t> target);

// Writes base + delta into `output` (created or truncated), which must come out `outputSize` bytes long.
// The result is flushed but not yet checked: the caller compares its hash before giving it a final name.
// Returns an empty text on success, else what went wrong.
KX_API std::string ApplyBundleDelta(const std::filesystem::path& base, const std::filesystem::path& delta,
                                    const std::filesystem::path& output, uint64_t outputSize);

} // namespace PackSys
