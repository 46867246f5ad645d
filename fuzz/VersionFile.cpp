// A version file's bytes: the version they name is either refused or a name that keeps the manifest
// path it becomes inside the package root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/packages/AssetPackage.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/internal/VersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string version = PackSys::VersionFileText({data, size});
    if (PackSys::VersionFileText({reinterpret_cast<const uint8_t*>(version.data()), version.size()}) !=
        version)
        std::abort();
    if (!PackSys::IsSafeName(version)) return 0;
    if (version.find_first_of(" \t\r\n/\\") != std::string::npos || version.starts_with('.')) std::abort();
    const std::filesystem::path root = "/cache/pks/BasePackage";
    for (const auto& relative :
         {"ManifestFiles/" + PackSys::AssetPackage::ManifestFileName("BasePackage", version),
          PackSys::AssetPackage::ManifestFileName("BasePackage", version) + ".sig"}) {
        const auto path = PackSys::JoinInside(root, relative);
        if (path.empty() || path.lexically_relative(root).begin()->string() == "..") std::abort();
    }
    return 0;
}
