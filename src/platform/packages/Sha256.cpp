/*
 * Computes SHA-256 through an OpenSSL digest context and converts digests to and from hex. Of and
 * OfFile are built on the same Update and Finish steps, OfFile feeding the file in 64 KiB pieces
 * so its size does not matter for memory.
 */
#include "platform/packages/Sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <new>

namespace PackSys {

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Update(std::span<const uint8_t> bytes) {
    EVP_DigestUpdate(context_, bytes.data(), bytes.size());
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_, digest.data(), &length);
    // OpenSSL needs a new init after a final before the context takes more data; this makes the
    // object reusable.
    EVP_DigestInit_ex(context_, EVP_sha256(), nullptr);
    return digest;
}

Sha256Digest Sha256::Of(std::span<const uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.Finish();
}

std::optional<Sha256Digest> Sha256::OfFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Sha256 hash;
    std::vector<uint8_t> buffer(1 << 16);
    while (true) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal has failed to deliver nothing but time, so it is
        // repeated; any other error gives up the whole hash rather than return one of partial
        // data.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        hash.Update({buffer.data(), static_cast<size_t>(n)});
    }
    ::close(fd);
    return hash.Finish();
}

std::string ToHex(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first: 0xAF gives 'a' and then 'f'.
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// Accepts both letter cases. On false, digest may already hold the bytes before the bad digit, so
// callers must not use it.
bool ParseHex32(std::string_view text, Sha256Digest& digest) {
    if (text.size() != 64) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < 32; ++i) {
        int high = nibble(text[2 * i]), low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "4b" gives 4 and 11, so the byte is 4 * 16 + 11 = 75.
        digest[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

} // namespace PackSys
