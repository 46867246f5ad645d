/*
 * Decides whether an offered manifest may replace what the app has, by comparing it with a floor:
 * the higher of the recorded sequence and the shipped manifest's. Accept checks expiry first, then
 * order, then content, and writes the record last, so a refused manifest never moves the floor.
 */
#include "platform/packages/internal/ReleaseGuard.h"

#include <ctime>
#include <sstream>

#include "platform/packages/FileIO.h"

namespace PackSys {

namespace {

// For example, 0 becomes 1970-01-01T00:00:00Z.
std::string UtcText(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace

std::optional<ReleaseRecord> ReleaseGuard::Read(const std::filesystem::path& file) {
    auto bytes = ReadWholeFile(file, 1024);
    if (!bytes) return std::nullopt;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    ReleaseRecord record;
    std::string hash;
    // A malformed record counts as no record, which leaves the shipped manifest as the only floor.
    if (!(in >> record.sequence >> hash) || !ParseHex32(hash, record.contentHash)) return std::nullopt;
    return record;
}

Result<void> ReleaseGuard::Accept(const PackageManifest& manifest, int64_t now) const {
    const std::string what = "the manifest of " + manifest.PackageName() + " " + manifest.PackageVersion();
    // With an expiry of 1000, a clock at 1600 still passes and 1601 is refused.
    if (manifest.ExpiresAt() && now > *manifest.ExpiresAt() + ClockSkewSeconds)
        return Failure{what + " expired at " + UtcText(*manifest.ExpiresAt()) + " (the device clock says " +
                       UtcText(now) + "): refused, the server offers a stale manifest"};
    auto floor = Read(recordFile_);
    // Record 7 and shipped 9 give floor 9, with the shipped hash; on a tie the record stays.
    if (shipped_ && (!floor || shipped_->Sequence() > floor->sequence))
        floor = ReleaseRecord{shipped_->Sequence(), shipped_->ContentHash()};
    if (floor && manifest.Sequence() < floor->sequence)
        return Failure{what + " has sequence " + std::to_string(manifest.Sequence()) +
                       ", lower than sequence " + std::to_string(floor->sequence) +
                       " the app accepted already: refused as a rollback"};
    // Sequence 0 is a manifest without one (older tools, builds without a CDN folder): it has no order.
    if (floor && manifest.Sequence() == floor->sequence && manifest.Sequence() > 0) {
        if (manifest.ContentHash() != floor->contentHash)
            return Failure{what + " has sequence " + std::to_string(manifest.Sequence()) +
                           ", which the app accepted already with other content: refused"};
        // With no record file yet, the floor came from the shipped manifest, so the code goes on
        // to write one.
        if (std::filesystem::exists(recordFile_)) return {};
    }
    const std::string line = std::to_string(manifest.Sequence()) + " " + ToHex(manifest.ContentHash()) + "\n";
    // Acceptance fails when the record cannot be written, since the raised floor would otherwise
    // be lost.
    if (auto error =
            WriteFileAtomically(recordFile_, {reinterpret_cast<const uint8_t*>(line.data()), line.size()});
        !error.empty())
        return Failure{error};
    return {};
}

} // namespace PackSys
