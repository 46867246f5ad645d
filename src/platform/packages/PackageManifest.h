#pragma once
// A package's manifest: its name and version, its bundles (file name, size, SHA-256, CRC-32, tags) and
// its assets by address. Serialised in a compact binary form (see docs/formats.md); parsing checks every
// length, index, name and the trailing checksum, and raises Base::FormatException on bad input.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Sha256.h"

namespace PackSys {

struct KX_API BundleInfo {
    std::string fileName;
    uint64_t fileSize = 0;
    Sha256Digest fileHash{};
    // CRC-32 of the bundle data after the leading offset: the check the bundle loader makes.
    uint32_t fileCRC = 0;
    std::vector<std::string> tags;

    bool HasAnyTag(std::span<const std::string> wanted) const;
};

// A delta file that turns the bundle with `baseHash` (an earlier version's) into bundle `bundle` of this
// manifest; published beside the bundles, fetched instead of the whole bundle when the cache holds the base.
struct KX_API DeltaInfo {
    uint32_t bundle = 0;
    Sha256Digest baseHash{};
    uint64_t baseSize = 0;
    std::string fileName;
    uint64_t fileSize = 0;
    Sha256Digest fileHash{};
};

class KX_API PackageManifest {
public:
    static constexpr uint16_t FormatVersion = 1;

    PackageManifest() = default;
    PackageManifest(std::string packageName, std::string packageVersion);

    const std::string& PackageName() const { return packageName_; }
    const std::string& PackageVersion() const { return packageVersion_; }
    const std::vector<BundleInfo>& Bundles() const { return bundles_; }
    const std::vector<DeltaInfo>& Deltas() const { return deltas_; }

    // Release facts, signed with the rest: the sequence only goes forward per package (0 for a manifest
    // written before sequences existed), the signing time and an optional expiry, in Unix seconds.
    uint64_t Sequence() const { return sequence_; }
    int64_t SignedAt() const { return signedAt_; }
    const std::optional<int64_t>& ExpiresAt() const { return expiresAt_; }
    void SetRelease(uint64_t sequence, int64_t signedAt, std::optional<int64_t> expiresAt);
    // SHA-256 of the manifest bytes it was parsed from (zero for a manifest being built).
    const Sha256Digest& ContentHash() const { return contentHash_; }

    size_t AssetCount() const { return assets_.size(); }
    std::string_view AssetAddress(size_t index) const;
    uint32_t AssetBundle(size_t index) const { return assets_[index].bundle; }
    // The bundle index holding `address`, if the manifest lists it.
    std::optional<uint32_t> FindAsset(std::string_view address) const;

    // Building: assets may come in any order; they are put in address order before the first lookup or
    // serialisation, which is why a manifest is not shared between threads while it is being built.
    uint32_t AddBundle(BundleInfo bundle);
    void AddAsset(std::string_view address, uint32_t bundle);
    void AddDelta(DeltaInfo delta);

    std::vector<uint8_t> Serialize() const;
    static PackageManifest Parse(std::span<const uint8_t> bytes);
    // The manifest keeps `bytes` and reads its asset addresses where they are.
    static PackageManifest Parse(std::vector<uint8_t>&& bytes);

private:
    struct AssetEntry {
        uint32_t addressOffset;
        uint32_t addressLength;
        uint32_t bundle;
    };

    void SortAssets() const;
    void ReadDeltas(std::span<const uint8_t> member);
    std::string_view Addresses() const {
        return {reinterpret_cast<const char*>(addresses_.data()), addresses_.size()};
    }

    std::string packageName_;
    std::string packageVersion_;
    uint64_t sequence_ = 0;
    int64_t signedAt_ = 0;
    std::optional<int64_t> expiresAt_;
    Sha256Digest contentHash_{};
    std::vector<BundleInfo> bundles_;
    std::vector<DeltaInfo> deltas_;
    // Asset addresses at their entries' offsets; for a parsed manifest, its whole serialised form.
    std::vector<uint8_t> addresses_;
    mutable std::vector<AssetEntry> assets_;
    mutable bool sorted_ = true;
};

} // namespace PackSys
