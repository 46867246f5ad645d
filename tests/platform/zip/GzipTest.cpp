/*
 * Packs generated bytes, then alters, extends or cuts the packed copy to check that Gzip either
 * restores the input exactly or throws Base::IOException.
 */
#include <gtest/gtest.h>

#include "platform/base/Errors.h"
#include "platform/zip/Gzip.h"

namespace {

// The fixed seed makes every run use the same bytes, and values of 0 to 15 leave room to compress.
std::vector<std::uint8_t> Data(std::size_t n) {
    std::vector<std::uint8_t> data(n);
    std::uint32_t x = 12345;
    for (auto& b : data)
        b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24) % 16;
    return data;
}

} // namespace

TEST(Gzip, DecompressesWhateverSizeTheTrailerAnnounces) {
    const auto data = Data(300000);
    auto packed = Gzip::Compress(data);
    EXPECT_EQ(Gzip::Decompress(packed), data);
    for (std::uint8_t announced : {0x00, 0xFF}) {
        auto lying = packed;
        // The last two bytes are the high half of the little-endian length: 300000 is 0x000493E0,
        // so zeros announce 37856 and 0xFF almost 4 GiB.
        lying[lying.size() - 1] = lying[lying.size() - 2] = announced;
        EXPECT_THROW(Gzip::Decompress(lying), Base::IOException); // the trailer's check fails
    }
    EXPECT_TRUE(Gzip::Decompress(Gzip::Compress({})).empty());
}

TEST(Gzip, BytesAfterTheStreamAreIgnored) {
    const auto data = Data(1000);
    auto packed = Gzip::Compress(data);
    packed.insert(packed.end(), {1, 2, 3});
    EXPECT_EQ(Gzip::Decompress(packed), data);
}

TEST(Gzip, CutCorruptAndForeignStreamsAreIOErrors) {
    const auto packed = Gzip::Compress(Data(5000));
    // Dropping only the last byte leaves the data whole but the trailer short, which still has to
    // fail.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, packed.size() / 2, packed.size() - 1})
        EXPECT_THROW(Gzip::Decompress(std::span(packed).first(cut)), Base::IOException) << cut;
    auto corrupt = packed;
    corrupt[10] = 0xFF; // the first deflate block: reserved type 3
    EXPECT_THROW(Gzip::Decompress(corrupt), Base::IOException);
    // This does not start with gzip's 1F 8B, so it must be refused.
    const std::vector<std::uint8_t> zlib = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_THROW(Gzip::Decompress(zlib), Base::IOException);
}
