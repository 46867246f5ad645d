#pragma once
// Compares a drawn picture (8-bit RGBA, rows from the top) with a committed PNG. Two pictures match
// when they have the same size and no more than 1 pixel in 1000 has a channel that differs by more
// than 8 (of 255): room for rounding in the rasterisers, none for a moved or recoloured element.
// On a mismatch the actual picture and a difference picture (white where pixels differ beyond the
// tolerance, a dimmed copy elsewhere) are written to out/<preset>/test-output/, and the message says where.
// With KX_UPDATE_GOLDENS=1 in the environment the golden is written from the picture instead.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

namespace KXTest {

constexpr int GoldenChannelTolerance = 8;
constexpr double GoldenPixelShare = 0.001;

::testing::AssertionResult MatchesGolden(const std::vector<std::uint8_t>& rgba, int width, int height,
                                         const std::filesystem::path& golden);

// Where failing comparisons leave their pictures.
std::filesystem::path TestOutputDir();

} // namespace KXTest
