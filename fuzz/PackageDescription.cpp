// The package description kx-pack reads: anything it accepts holds only names and addresses that are
// safe to become file names and URLs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "packaging/PackageDescription.h"
#include "platform/base/Errors.h"
#include "platform/packages/PathRules.h"

namespace {

// An entry ending in a slash names a folder, so one slash is taken off before the address check:
// "Assets/UI/" is tested as "Assets/UI". Only one is removed, so "Assets//" is still tested with a
// slash at its end.
bool SafeEntry(const std::string& entry) {
    return PackSys::IsSafeAssetAddress(entry.ends_with('/') ? entry.substr(0, entry.size() - 1) : entry);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PackageDescription description;
    try {
        // A FormatException is the one accepted way to refuse input; any other exception leaves
        // the function and ends the run as a finding.
        description = PackageDescription::Parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Base::FormatException&) {
        return 0;
    }
    // The version may be empty but must be a proper name when given. The offset may equal the
    // maximum, and at least one bundle is required.
    if (!PackSys::IsSafeName(description.packageName) ||
        (!description.packageVersion.empty() && !PackSys::IsSafeName(description.packageVersion)) ||
        description.bundleOffset > PackageDescription::MaxBundleOffset || description.bundles.empty())
        std::abort();
    for (const auto& code : description.codeImages)
        if (!SafeEntry(code)) std::abort();
    for (const auto& bundle : description.bundles) {
        if (!PackSys::IsSafeName(bundle.name) || bundle.assets.empty()) std::abort();
        // A plain file entry must also be matched by the bundle that lists it. Folder entries skip
        // that test because they stand for the addresses below them, not for an asset.
        for (const auto& entry : bundle.assets)
            if (!SafeEntry(entry) || (!entry.ends_with('/') && !bundle.Matches(entry))) std::abort();
        for (const auto& tag : bundle.tags)
            if (!PackSys::IsSafeName(tag)) std::abort();
    }
    return 0;
}
