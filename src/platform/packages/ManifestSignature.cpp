/*
 * Builds and reads manifest signature files and checks Ed25519 signatures over a manifest's bytes.
 * CheckManifestSignature joins the parts: it parses the signature file, skips keys whose id
 * differs from the one named there, and hands the remaining keys to VerifyManifestSignature, which
 * calls OpenSSL, until one fits. Failures come back as values (nothing, false or an error text).
 */
#include "platform/packages/ManifestSignature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "platform/packages/Sha256.h"

namespace PackSys {

namespace {

constexpr char Magic[4] = {'K', 'X', 'S', 'G'};
constexpr uint16_t FormatVersion = 1;
// 4 + 2 + 8 + 64 = 78 bytes: the version sits at offset 4, the key id at 6 and the signature at
// 14. Serialize and Parse both write these offsets as plain numbers, so they must change together.
constexpr size_t FileSize = sizeof Magic + 2 + 8 + 64;

} // namespace

std::vector<uint8_t> SignatureFile::Serialize() const {
    std::vector<uint8_t> out(FileSize);
    const SigningKeyId id = keyId.value_or(SigningKeyId{});
    std::memcpy(out.data(), Magic, sizeof Magic);
    out[4] = static_cast<uint8_t>(FormatVersion & 0xFF);
    out[5] = static_cast<uint8_t>(FormatVersion >> 8);
    std::memcpy(out.data() + 6, id.data(), id.size());
    std::memcpy(out.data() + 14, signature.data(), signature.size());
    return out;
}

std::optional<SignatureFile> SignatureFile::Parse(std::span<const uint8_t> bytes) {
    SignatureFile file;
    // The length alone picks the form: 64 bytes is a bare signature and leaves keyId empty, which
    // makes CheckManifestSignature try every key.
    if (bytes.size() == file.signature.size()) {
        std::memcpy(file.signature.data(), bytes.data(), bytes.size());
        return file;
    }
    if (bytes.size() != FileSize || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0 ||
        (bytes[4] | bytes[5] << 8) != FormatVersion)
        return std::nullopt;
    file.keyId.emplace();
    std::memcpy(file.keyId->data(), bytes.data() + 6, 8);
    std::memcpy(file.signature.data(), bytes.data() + 14, 64);
    return file;
}

std::optional<Ed25519PublicKey> ParsePublicKey(std::string_view hex) {
    // A raw key and a SHA-256 digest are both 32 bytes, so the digest type serves as the buffer;
    // nothing is hashed here.
    Sha256Digest bytes{};
    if (!ParseHex32(hex, bytes)) return std::nullopt;
    return bytes;
}

SigningKeyId KeyIdOf(const Ed25519PublicKey& publicKey) {
    const auto digest = Sha256::Of(publicKey);
    SigningKeyId id{};
    std::copy_n(digest.begin(), id.size(), id.begin());
    return id;
}

std::string KeyIdText(const SigningKeyId& id) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : id) {
        text += Digits[b >> 4];
        text += Digits[b & 15];
    }
    return text;
}

bool VerifyManifestSignature(std::span<const uint8_t> manifestFile, std::span<const uint8_t> signature,
                             const Ed25519PublicKey& publicKey) {
    if (signature.size() != 64) return false;
    EVP_PKEY* key =
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size());
    if (!key) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // Ed25519 takes the whole message in one call and has its hash built in, hence the null
    // digest. OpenSSL may return negative values on errors, so only 1 counts as valid.
    bool valid = context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                 EVP_DigestVerify(context, signature.data(), signature.size(), manifestFile.data(),
                                  manifestFile.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return valid;
}

std::string CheckManifestSignature(std::span<const uint8_t> manifestFile,
                                   std::span<const uint8_t> signatureFile,
                                   std::span<const Ed25519PublicKey> keys) {
    const auto file = SignatureFile::Parse(signatureFile);
    if (!file) return "the manifest signature file is not a signature";
    bool named = false;
    for (const auto& key : keys) {
        if (file->keyId && KeyIdOf(key) != *file->keyId) continue;
        named = true;
        if (VerifyManifestSignature(manifestFile, file->signature, key)) return {};
    }
    // When the file names a key, `named` is still false only if no accepted key has that id. A key
    // that matched but did not verify gets the message below.
    if (file->keyId && !named)
        return "the manifest is signed with key " + KeyIdText(*file->keyId) + ", which the app does not accept";
    return "the manifest signature is not valid";
}

} // namespace PackSys
