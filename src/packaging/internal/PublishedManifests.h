#pragma once
// The manifests a CDN output holds for a package: read back, and the highest sequence among them, which
// the next publication goes one above.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/packages/PackageManifest.h"

// Nothing when the CDN folder has no manifest of that version; raises Base::FormatException /
// Base::IOException when it has one that does not read.
std::optional<PackSys::PackageManifest> ReadPublishedManifest(const std::filesystem::path& cdn,
                                                              const std::string& package,
                                                              const std::string& version);

// 0 when the folder holds no manifest of `package`.
uint64_t HighestPublishedSequence(const std::filesystem::path& cdn, const std::string& package);
