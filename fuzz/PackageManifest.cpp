// A manifest as it arrives: gzip (restored as PackSys restores it) or plain. Its checksum is set right
// before parsing, so mutations reach the structure behind it; whatever parses must survive writing and
// parsing back unchanged.
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "packaging/UnCompressService.h"
#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/PackageManifest.h"

namespace {

// The counts are compared first, which keeps every index in the two loops valid for both
// manifests. Bundles and assets are compared by position, so a changed order counts as a
// difference.
bool Same(const PackSys::PackageManifest& a, const PackSys::PackageManifest& b) {
    if (a.PackageName() != b.PackageName() || a.PackageVersion() != b.PackageVersion() ||
        a.Bundles().size() != b.Bundles().size() || a.AssetCount() != b.AssetCount())
        return false;
    for (size_t i = 0; i < a.Bundles().size(); ++i) {
        const auto& x = a.Bundles()[i];
        const auto& y = b.Bundles()[i];
        if (x.fileName != y.fileName || x.fileSize != y.fileSize || x.fileHash != y.fileHash ||
            x.fileCRC != y.fileCRC || x.tags != y.tags)
            return false;
    }
    for (size_t i = 0; i < a.AssetCount(); ++i)
        if (a.AssetAddress(i) != b.AssetAddress(i) || a.AssetBundle(i) != b.AssetBundle(i)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (Engine::Debug::SetConsoleEnabled(false), true);
    (void)quiet;
    std::vector<uint8_t> bytes(data, data + size);
    // 0x1f 0x8b is the gzip signature. The restored bytes replace the input and may have any
    // length, so the size is tested again below instead of relying on the size parameter.
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) bytes = UnCompressService().RestoreManifest(bytes);
    if (bytes.size() >= 8) {
        // The last 8 bytes hold the hash of everything before them: with 100 bytes, 0 to 91 are
        // hashed and 92 to 99 overwritten. Fewer than 8 bytes go to Parse unchanged, as there is
        // no room for a checksum.
        const uint64_t sum = XXH3_64bits(bytes.data(), bytes.size() - 8);
        std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    }
    PackSys::PackageManifest manifest;
    try {
        manifest = PackSys::PackageManifest::Parse(bytes);
    } catch (const Base::FormatException&) {
        return 0;
    }
    // Looking an address up must lead to the same bundle as reading it by index, which ties the
    // search to the stored order.
    for (size_t i = 0; i < manifest.AssetCount(); ++i)
        if (manifest.FindAsset(manifest.AssetAddress(i)) != manifest.AssetBundle(i)) std::abort();
    const auto written = manifest.Serialize();
    // Parsed outside the try block on purpose of the check: a manifest that was accepted once must
    // not be refused after writing, so an exception here ends the run. The second writing must
    // then match the first byte for byte.
    const auto again = PackSys::PackageManifest::Parse(written);
    if (!Same(manifest, again) || again.Serialize() != written) std::abort();
    return 0;
}
