#pragma once
// Ed25519 signatures over manifest files as stored (before restoring). The signature is kept beside the
// manifest as "<manifest file name>.sig": "KXSG", a u16 format version (1), the 8-byte id of the signing
// key and the 64 signature bytes. A file of the 64 signature bytes alone (the form before key ids) is
// still read; it is checked against every accepted key.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

using Ed25519PublicKey = std::array<uint8_t, 32>;
// The first 8 bytes of the SHA-256 of the raw public key: names the key, proves nothing.
using SigningKeyId = std::array<uint8_t, 8>;

constexpr const char* SignatureSuffix = ".sig";
constexpr size_t MaxSignatureFileSize = 1024;

struct KX_API SignatureFile {
    std::optional<SigningKeyId> keyId;
    std::array<uint8_t, 64> signature{};

    std::vector<uint8_t> Serialize() const;
    // Nothing when the bytes are neither form.
    static std::optional<SignatureFile> Parse(std::span<const uint8_t> bytes);
};

// Nothing when `hex` is not 64 hex digits.
KX_API std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view hex);
KX_API SigningKeyId KeyIdOf(const Ed25519PublicKey& publicKey);
// 16 hex digits.
KX_API std::string KeyIdText(const SigningKeyId& id);

KX_API bool VerifyManifestSignature(std::span<const uint8_t> manifestFile, std::span<const uint8_t> signature,
                                    const Ed25519PublicKey& publicKey);

// Empty when `signatureFile` is a valid signature of `manifestFile` by one of `keys`; else why not.
KX_API std::string CheckManifestSignature(std::span<const uint8_t> manifestFile,
                                          std::span<const uint8_t> signatureFile,
                                          std::span<const Ed25519PublicKey> keys);

} // namespace PackSys
