/*
 * Turns a drawn picture into a test result: the golden is decoded, the sizes are compared, then
 * the colours pixel by pixel, and the number of pixels beyond the tolerance decides. Pictures go
 * to the output folder only on a mismatch, so a passing comparison leaves none there. In update
 * mode the function returns before comparing, and its result tells only whether the golden could
 * be written.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/engine/render/PngFile.h"
#include "platform/engine/render/Texture2D.h"

namespace KXTest {

std::filesystem::path TestOutputDir() {
    const auto dir = std::filesystem::path(KX_BINARY_DIR) / "test-output";
    std::filesystem::create_directories(dir);
    return dir;
}

::testing::AssertionResult MatchesGolden(const std::vector<std::uint8_t>& rgba, int width, int height,
                                         const std::filesystem::path& golden) {
    // Only the exact text 1 switches to writing; 0 or true still compares.
    if (const char* update = std::getenv("KX_UPDATE_GOLDENS"); update && std::string(update) == "1") {
        std::filesystem::create_directories(golden.parent_path());
        if (!Engine::WritePng(golden, width, height, rgba))
            return ::testing::AssertionFailure() << "cannot write " << golden;
        return ::testing::AssertionSuccess();
    }
    // Opening is not checked here: a missing golden gives an empty buffer, and the verdict is left
    // to LoadImage.
    std::ifstream in(golden, std::ios::binary);
    const std::vector<std::uint8_t> encoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Engine::Texture2D expected(0, 0);
    std::string error;
    if (!expected.LoadImage(encoded, &error))
        return ::testing::AssertionFailure() << "cannot read golden " << golden << ": " << error;

    const auto stem = golden.stem().string();
    const auto actualFile = TestOutputDir() / (stem + ".actual.png");
    // Has to come before the loop, which uses offsets into rgba to index the golden's pixels too.
    if (expected.width() != width || expected.height() != height) {
        Engine::WritePng(actualFile, width, height, rgba);
        return ::testing::AssertionFailure() << "size " << width << "x" << height << " differs from the golden's "
                                             << expected.width() << "x" << expected.height() << "; actual picture in "
                                             << actualFile;
    }
    const auto& want = expected.pixels();
    std::vector<std::uint8_t> diff(rgba.size());
    std::size_t off = 0;
    int worst = 0;
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        int largest = 0;
        // A pixel is judged by its worst colour channel; alpha takes no part. Differences of 3, 9
        // and 0 give 9, which is beyond 8.
        for (std::size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(rgba[p + c]) - int(want[p + c])));
        worst = std::max(worst, largest);
        const bool beyond = largest > GoldenChannelTolerance;
        off += beyond ? 1 : 0;
        for (std::size_t c = 0; c < 3; ++c)
            diff[p + c] = beyond ? 255 : static_cast<std::uint8_t>(want[p + c] / 4);
        diff[p + 3] = 255;
    }
    // Rounded down: 640 x 480 allows 307 pixels, and a picture of fewer than 1000 pixels allows
    // none.
    const std::size_t allowed = static_cast<std::size_t>(GoldenPixelShare * width * height);
    if (off <= allowed) return ::testing::AssertionSuccess();
    const auto diffFile = TestOutputDir() / (stem + ".diff.png");
    Engine::WritePng(actualFile, width, height, rgba);
    Engine::WritePng(diffFile, width, height, diff);
    return ::testing::AssertionFailure() << off << " pixels differ by more than " << GoldenChannelTolerance
                                         << " (largest " << worst << "; " << allowed << " allowed) from " << golden
                                         << "; actual: " << actualFile << ", difference: " << diffFile;
}

} // namespace KXTest
