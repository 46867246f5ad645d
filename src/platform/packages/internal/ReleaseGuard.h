#pragma once
// Versions only go forward: the highest manifest sequence a package has taken from its server is kept in
// the cache ("<Package>.sequence": the sequence and the manifest's SHA-256 in hex, one line), and a
// manifest the server offers is refused when its sequence is lower, when it is equal with other content,
// or when its signed expiry has passed. Runs on the background reader; the cache lock keeps other
// processes off the record.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/packages/PackageManifest.h"
#include "platform/packages/Result.h"

namespace PackSys {

struct ReleaseRecord {
    uint64_t sequence = 0;
    Sha256Digest contentHash{};
};

class ReleaseGuard {
public:
    // How far the device clock may run ahead of the signer's before a manifest counts as expired late.
    static constexpr int64_t ClockSkewSeconds = 600;

    static std::string RecordFileName(const std::string& packageName) { return packageName + ".sequence"; }

    // `shipped`: the built-in manifest, whose sequence is a floor even on a fresh cache.
    ReleaseGuard(std::filesystem::path recordFile, std::shared_ptr<const PackageManifest> shipped)
        : recordFile_(std::move(recordFile)), shipped_(std::move(shipped)) {}

    // Succeeds when `manifest` may be taken into use at Unix time `now`; it is then recorded when it is the
    // highest yet. Else why it is refused.
    Result<void> Accept(const PackageManifest& manifest, int64_t now) const;

    static std::optional<ReleaseRecord> Read(const std::filesystem::path& file);

private:
    std::filesystem::path recordFile_;
    std::shared_ptr<const PackageManifest> shipped_;
};

} // namespace PackSys
