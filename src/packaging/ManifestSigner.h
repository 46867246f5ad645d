#pragma once
// Build side: signs manifest files with an Ed25519 private key (PEM, as `openssl genpkey -algorithm
// ed25519` writes it). PackSys checks the signature when the app is given the matching public key.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Export.h"

typedef struct evp_pkey_st EVP_PKEY;

class KX_API ManifestSigner {
public:
    // Raises Base::ArgumentException when the text is not an Ed25519 private key.
    explicit ManifestSigner(const std::string& privateKeyPem);
    ~ManifestSigner();
    ManifestSigner(const ManifestSigner&) = delete;
    ManifestSigner& operator=(const ManifestSigner&) = delete;

    // A new key as PEM text.
    static std::string GenerateKeyPem();

    std::array<uint8_t, 64> Sign(std::span<const uint8_t> manifestFile) const;
    // The ".sig" file for `manifestFile`: the signature and the id of this key.
    std::vector<uint8_t> SignatureFile(std::span<const uint8_t> manifestFile) const;
    // The hex text the app's manifest public key setting takes.
    std::string PublicKeyHex() const;
    // The 16 hex digits naming this key in signature files.
    std::string KeyIdText() const;

private:
    EVP_PKEY* key_;
};
