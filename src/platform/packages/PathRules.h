#pragma once
// Names that come from manifests, version files and package descriptions end up in file paths and URLs,
// so they are checked before use: nothing may climb out of the cache, built-in or package root.
#include <filesystem>
#include <string_view>

#include "platform/base/Export.h"

namespace PackSys {

// A package name or version text: letters, digits, '.', '_' and '-', not starting with '.', 1-128 long.
KX_API bool IsSafeName(std::string_view name);

// A bundle file name: '/'-separated components of letters, digits, '.', '_' and '-', none empty, "." or
// "..", none starting with '.', 1-255 long. Safe in a URL without escaping.
KX_API bool IsSafeBundleName(std::string_view name);

// An asset address: '/'-separated components of any printable UTF-8 except '\\' and ':', none empty,
// "." or "..", 1-1024 long.
KX_API bool IsSafeAssetAddress(std::string_view address);

// `root` / `relative`, or empty when the result would not lie inside `root`.
KX_API std::filesystem::path JoinInside(const std::filesystem::path& root, std::string_view relative);

} // namespace PackSys
