/*
 * Holds one Ed25519 key through OpenSSL: loads it from PEM text, signs manifest bytes with it, and
 * derives the public key and key id from it. The constructor either ends with a usable key or
 * raises, so the other methods use the key without testing it. The object owns the key until its
 * destructor frees it.
 */
#include "packaging/ManifestSigner.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/base/Errors.h"
#include "platform/packages/ManifestSignature.h"
#include "platform/packages/Sha256.h"

ManifestSigner::ManifestSigner(const std::string& privateKeyPem) : key_(nullptr) {
    BIO* bio = BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size()));
    if (bio) key_ = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key_ || EVP_PKEY_id(key_) != EVP_PKEY_ED25519) {
        // The destructor does not run when a constructor throws, so a key of another type has to
        // be freed here; freeing null is allowed.
        EVP_PKEY_free(key_);
        throw Base::ArgumentException("the signing key is not an Ed25519 private key in PEM form");
    }
}

ManifestSigner::~ManifestSigner() {
    EVP_PKEY_free(key_);
}

std::string ManifestSigner::GenerateKeyPem() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) throw Base::InvalidOperationException("cannot generate an Ed25519 key");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory, so the text is copied before the BIO is freed.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

std::array<uint8_t, 64> ManifestSigner::Sign(std::span<const uint8_t> manifestFile) const {
    std::array<uint8_t, 64> signature{};
    size_t length = signature.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing, and OpenSSL offers it only as a
    // one-shot call over the whole message.
    bool ok =
        context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_) == 1 &&
        EVP_DigestSign(context, signature.data(), &length, manifestFile.data(), manifestFile.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!ok || length != signature.size()) throw Base::InvalidOperationException("cannot sign the manifest");
    return signature;
}

namespace {

PackSys::Ed25519PublicKey RawPublicKey(EVP_PKEY* key) {
    PackSys::Ed25519PublicKey raw{};
    size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key, raw.data(), &length);
    return raw;
}

} // namespace

// The signature covers exactly the bytes given, so they must be the file as it is stored,
// compressed or not.
std::vector<uint8_t> ManifestSigner::SignatureFile(std::span<const uint8_t> manifestFile) const {
    PackSys::SignatureFile file;
    file.keyId = PackSys::KeyIdOf(RawPublicKey(key_));
    file.signature = Sign(manifestFile);
    return file.Serialize();
}

std::string ManifestSigner::PublicKeyHex() const {
    return PackSys::ToHex(RawPublicKey(key_));
}

std::string ManifestSigner::KeyIdText() const {
    return PackSys::KeyIdText(PackSys::KeyIdOf(RawPublicKey(key_)));
}
