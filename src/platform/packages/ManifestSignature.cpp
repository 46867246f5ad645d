/*
 * Parses Ed25519 public keys from hex and checks manifest signatures with OpenSSL. Failures of the
 * library calls also count as an invalid signature.
 */
#include "platform/packages/ManifestSignature.h"

#include <openssl/evp.h>

#include "platform/packages/Sha256.h"

namespace PackSys {

std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view hex) {
    // A digest and a key are both 32 bytes, so the digest's hex parser serves here too.
    Sha256Digest bytes{};
    if (!ParseHex32(hex, bytes)) return std::nullopt;
    return bytes;
}

bool VerifyManifestSignature(std::span<const uint8_t> manifestFile, std::span<const uint8_t> signature,
                             const Ed25519PublicKey& publicKey) {
    if (signature.size() != 64) return false;
    EVP_PKEY* key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
    if (!key) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null arguments, and verifies the whole message
    // in one call.
    bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                 EVP_DigestVerify(context, signature.data(), signature.size(), manifestFile.data(),
                                  manifestFile.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

} // namespace PackSys
