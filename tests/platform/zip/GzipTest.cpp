/*
 * Checks that decompression gives back what was compressed, and that a stream that is cut, altered
 * or in another format ends in Base::IOException. The tests damage copies of a packed stream at
 * chosen places, several of them in its last eight bytes, where gzip keeps the CRC-32 and then the
 * content's size, both low byte first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/zip/Gzip.h"

namespace {

// The sequence is fixed, so two calls with the same n give equal bytes. Sixteen possible values
// leave about four bits per byte, so the data packs to roughly half.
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
        // 300000 is 0x000493E0; overwriting its two high bytes announces 37856 or almost 4 GiB.
        lying[lying.size() - 1] = lying[lying.size() - 2] = announced;
        EXPECT_THROW(Gzip::Decompress(lying), Base::IOException); // the trailer's check fails
    }
    EXPECT_TRUE(Gzip::Decompress(Gzip::Compress({})).empty());
}

TEST(Gzip, BytesAfterTheStreamAreIgnored) {
    const auto data = Data(1000);
    auto packed = Gzip::Compress(data);
    // The buffer's last four bytes are no longer the size field: read as one, they would announce
    // 50462976 instead of 1000.
    packed.insert(packed.end(), {1, 2, 3});
    EXPECT_EQ(Gzip::Decompress(packed), data);
}

TEST(Gzip, CutCorruptAndForeignStreamsAreIOErrors) {
    const auto packed = Gzip::Compress(Data(5000));
    // The cuts leave nothing, part of the ten-byte header, part of the deflate data, and a trailer
    // short of one byte.
    for (std::size_t cut : {std::size_t{0}, std::size_t{5}, packed.size() / 2, packed.size() - 1})
        EXPECT_THROW(Gzip::Decompress(std::span(packed).first(cut)), Base::IOException) << cut;
    auto corrupt = packed;
    corrupt[10] = 0xFF; // the first deflate block: reserved type 3
    EXPECT_THROW(Gzip::Decompress(corrupt), Base::IOException);
    const std::vector<std::uint8_t> zlib = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_THROW(Gzip::Decompress(zlib), Base::IOException);
}

// The trailer's size decides the room of the one-pass decode; a size that is not the content's own
// must end in the same error as the streaming path gives, never in short, long or unchecked data.
TEST(Gzip, ATrailerThatLiesAboutTheSizeIsAnError) {
    const auto data = Data(100000);
    const auto packed = Gzip::Compress(data);
    const auto announcing = [&](std::uint32_t size) {
        auto lying = packed;
        for (int i = 0; i < 4; ++i)
            lying[lying.size() - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return lying;
    };
    // The true size, 100000, is left out; its two neighbours catch an off-by-one in the room
    // reserved.
    for (const std::uint32_t size : {0u, 1u, 99999u, 100001u, 200000u, 0xFFFFFFFFu}) {
        try {
            Gzip::Decompress(announcing(size));
            ADD_FAILURE() << "accepted a trailer announcing " << size;
        } catch (const Base::IOException& e) {
            EXPECT_NE(std::string(e.what()).find("incorrect length check"), std::string::npos)
                << size << ": " << e.what();
        }
    }
    auto badCrc = packed;
    // This flips a bit of the CRC and leaves the size right, so the checksum alone has to catch
    // it.
    badCrc[badCrc.size() - 8] ^= 1;
    EXPECT_THROW(Gzip::Decompress(badCrc), Base::IOException);
}

TEST(Gzip, ContentPastTheTrustedRatioOrTheLimitTakesTheStreamingPath) {
    const std::vector<std::uint8_t> zeros(4 << 20); // about 1000:1, past the trailer's trusted ratio
    EXPECT_EQ(Gzip::Decompress(Gzip::Compress(zeros)), zeros);
    const auto packed = Gzip::Compress(Data(5000));
    // The limit is inclusive: 5000 bytes pass a limit of 5000 and fail one of 4999.
    EXPECT_EQ(Gzip::Decompress(packed, 5000), Data(5000));
    try {
        Gzip::Decompress(packed, 4999);
        ADD_FAILURE() << "content past the limit accepted";
    } catch (const Base::IOException& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 4999 bytes"), std::string::npos) << e.what();
    }
}
