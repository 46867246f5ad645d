#pragma once
// Ed25519 signatures over manifest files as stored (before restoring). The signature is kept beside the
// manifest as "<manifest file name>.sig": the 64 raw signature bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace PackSys {

using Ed25519PublicKey = std::array<uint8_t, 32>;

constexpr const char* SignatureSuffix = ".sig";

// Nothing when `hex` is not 64 hex digits.
KX_API std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view hex);

KX_API bool VerifyManifestSignature(std::span<const uint8_t> manifestFile, std::span<const uint8_t> signature,
                                    const Ed25519PublicKey& publicKey);

} // namespace PackSys
