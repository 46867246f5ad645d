#pragma once
// Whole-file reads and writes for the small files PackSys keeps (manifests, version pointers, signatures).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

// The file's bytes, or nothing when it cannot be read; files over `maxSize` are refused.
KX_API std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                         uint64_t maxSize = uint64_t{1} << 30);

// Writes a sibling temporary file, flushes it to disk and renames it over `path`, so a reader (or a start
// after a kill) sees the old contents or the new, never a mix. Returns an error text, empty on success.
KX_API std::string WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// The text of errno for messages.
KX_API std::string SystemErrorText(int error);

} // namespace PackSys
