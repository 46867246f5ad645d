// Manifest compression at build time and its restoring at run time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "packaging/CompressService.h"
#include "packaging/UnCompressService.h"
#include "platform/packages/FileIO.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The compressor takes any bytes, so 200 similar path lines do instead of a real manifest.
std::vector<uint8_t> SampleManifest() {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Assets/ResourcesAB/Config/table" + std::to_string(i) + ".bytes\n";
    return Bytes(text);
}

TEST(ManifestCompressionTest, RestoringCompressOutputGivesTheInputWithBothLogLines) {
    KXTest::LogCapture log;
    auto manifest = SampleManifest();
    auto stored = CompressService().ProcessManifest(manifest);
    // A gzip file has a 10-byte header and an 8-byte trailer, so 18 is the least size. ASSERT,
    // because the header bytes are indexed next.
    ASSERT_GE(stored.size(), 18u);
    // 0x1F 0x8B marks a gzip file, and 8 is the deflate method.
    EXPECT_EQ(stored[0], 0x1F);
    EXPECT_EQ(stored[1], 0x8B);
    EXPECT_EQ(stored[2], 8);
    EXPECT_EQ(stored[3], 0) << "no file name, comment, extra field or header checksum";
    EXPECT_EQ(UnCompressService().RestoreManifest(stored), manifest);
    const auto lines = log.Messages(Engine::LogType::Log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "清单文件压缩完成，原始大小: " + std::to_string(manifest.size()) +
                            ", 压缩后大小: " + std::to_string(stored.size()));
    EXPECT_EQ(lines[1], "清单文件解压缩完成，压缩大小: " + std::to_string(stored.size()) +
                            ", 解压后大小: " + std::to_string(manifest.size()));
    EXPECT_TRUE(log.Messages(Engine::LogType::Error).empty());
}

TEST(ManifestCompressionTest, EmptyManifestRoundTrips) {
    KXTest::LogCapture log;
    // No input still gives a complete gzip stream, which matters because a stored file of zero
    // bytes counts as an error when restored.
    auto stored = CompressService().ProcessManifest({});
    EXPECT_EQ(UnCompressService().RestoreManifest(stored), std::vector<uint8_t>());
    EXPECT_TRUE(
        log.Contains("清单文件解压缩完成，压缩大小: " + std::to_string(stored.size()) + ", 解压后大小: 0"));
}

TEST(ManifestCompressionTest, FileFromTheGzipToolWithAFileNameRestores) {
    KXTest::TempDir dir;
    auto manifest = SampleManifest();
    auto plain = dir.path() / "BasePackage_1.manifest";
    ASSERT_EQ(PackSys::WriteFileAtomically(plain, manifest), "");
    // `gzip -N` keeps the file name (and time stamp) in the header.
    std::string command = "gzip -N -9 -f '" + plain.string() + "'";
    // Needs the gzip tool on the machine. It replaces the plain file with one ending in ".gz".
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto stored = PackSys::ReadWholeFile(plain.string() + ".gz");
    ASSERT_TRUE(stored);
    // Bit 0x08 of the flag byte says that a zero-terminated file name follows the fixed header;
    // the reader has to skip it to reach the data.
    ASSERT_TRUE((*stored)[3] & 0x08) << "the header carries a file name";
    KXTest::LogCapture log;
    EXPECT_EQ(UnCompressService().RestoreManifest(*stored), manifest);
    EXPECT_TRUE(log.Messages(Engine::LogType::Error).empty());
}

TEST(ManifestCompressionTest, BadInputComesBackUnchangedWithOneErrorLine) {
    auto stored = CompressService().ProcessManifest(SampleManifest());
    // Half of the stream keeps a valid header but loses the trailer, so the error appears only
    // while inflating.
    std::vector<uint8_t> cut(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2));
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
    } cases[] = {
        {"plain manifest bytes", Bytes("KXPM plain manifest bytes")},
        {"empty file", {}},
        {"gzip stream cut short", cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXTest::LogCapture log;
        // A failure is not thrown: the caller gets its input back, so a manifest that was never
        // compressed can still be parsed.
        EXPECT_EQ(UnCompressService().RestoreManifest(c.input), c.input);
        auto errors = log.Messages(Engine::LogType::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with("解压缩清单文件失败: ")) << errors[0];
        // Some reason has to follow the prefix.
        EXPECT_GT(errors[0].size(), std::string("解压缩清单文件失败: ").size());
        EXPECT_TRUE(log.Messages(Engine::LogType::Log).empty());
    }
}

TEST(ManifestCompressionTest, AStreamInflatingFarBeyondWhatAManifestHoldsIsRefused) {
    KXTest::LogCapture log;
    // 64 MiB of zeros is stored in about 64 KiB: inflating 1000 times over, no manifest does that.
    const std::vector<uint8_t> bomb = CompressService().ProcessManifest(std::vector<uint8_t>(size_t{64} << 20, 0));
    // Checks the premise first: the original size must lie above the limit for this stored size,
    // or the refusal below would prove nothing about the limit.
    EXPECT_GT(size_t{64} << 20, UnCompressService::RestoredLimit(bomb.size()));
    EXPECT_EQ(UnCompressService().RestoreManifest(bomb), bomb);
    EXPECT_EQ(log.Messages(Engine::LogType::Error).size(), 1u);
    // The limit depends on the stored size but is capped: for 1 GiB stored it is MaxRestoredSize.
    EXPECT_EQ(UnCompressService::RestoredLimit(size_t{1} << 30), UnCompressService::MaxRestoredSize);
}

} // namespace
