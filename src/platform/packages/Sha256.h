#pragma once
// SHA-256 over OpenSSL, fed in pieces so a file is hashed while it streams in.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace PackSys {

using Sha256Digest = std::array<uint8_t, 32>;

class KX_API Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::span<const uint8_t> bytes);
    // Finishes this hash and starts a fresh one.
    Sha256Digest Finish();

    static Sha256Digest Of(std::span<const uint8_t> bytes);
    // The file's hash, or nothing when it cannot be read.
    static std::optional<Sha256Digest> OfFile(const std::filesystem::path& path);

private:
    EVP_MD_CTX* context_;
};

KX_API std::string ToHex(std::span<const uint8_t> bytes);
// 32 bytes from exactly 64 hex digits; false otherwise.
KX_API bool ParseHex32(std::string_view text, Sha256Digest& digest);

} // namespace PackSys
