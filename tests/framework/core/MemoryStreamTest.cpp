/*
 * Checks a growable in-memory byte stream and the helpers that read integers and byte arrays from
 * it. Reads and writes share one position, so each step below starts where the last one stopped.
 */
#include <gtest/gtest.h>

#include "framework/core/MemoryStreamExtension.h"
#include "platform/base/Errors.h"

using KX::MemoryStream;
using KX::MemoryStreamExtension;

TEST(MemoryStream, WritesGrowTheStreamAndFillGapsWithZeros) {
    MemoryStream ms;
    const std::uint8_t abc[] = {1, 2, 3};
    ms.Write(abc);
    // Moves two bytes past the end; the next write must fill indexes 3 and 4 with zeros.
    ms.SetPosition(5);
    ms.Write(abc);
    EXPECT_EQ(ms.ToArray(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 1, 2, 3}));
    // Cutting the length from 8 to 2 also pulls the position back from 8 to 2, so the read that
    // follows finds nothing.
    ms.SetLength(2);
    EXPECT_EQ(ms.Position(), 2u);
    std::uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(ms.Read(out), 0u);
    ms.SetPosition(0);
    EXPECT_EQ(ms.Read(out), 2u);
    EXPECT_EQ(out[1], 2);
}

TEST(MemoryStreamExtension, ReadIntIsLittleEndianAndAShortReadReadsZeros) {
    MemoryStream ms({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02});
    EXPECT_EQ(MemoryStreamExtension::ReadInt(ms), 0x12345678);
    EXPECT_EQ(MemoryStreamExtension::ReadInt(ms), -1);
    // Two bytes left: the missing ones read as zero, not as what the previous read left behind.
    EXPECT_EQ(MemoryStreamExtension::ReadInt(ms), 0x0201);
    EXPECT_EQ(MemoryStreamExtension::ReadInt(ms), 0);
}

TEST(MemoryStreamExtension, ReadBytesGivesAFreshArrayZeroAfterAShortRead) {
    MemoryStream ms({1, 2, 3});
    EXPECT_EQ(MemoryStreamExtension::ReadBytes(ms, 2), (std::vector<std::uint8_t>{1, 2}));
    // One byte is left of the three asked for; the array keeps the requested size and the rest
    // stays zero.
    EXPECT_EQ(MemoryStreamExtension::ReadBytes(ms, 3), (std::vector<std::uint8_t>{3, 0, 0}));
    EXPECT_TRUE(MemoryStreamExtension::ReadBytes(ms, 0).empty());
    EXPECT_THROW(MemoryStreamExtension::ReadBytes(ms, -1), Base::OverflowException);
}
