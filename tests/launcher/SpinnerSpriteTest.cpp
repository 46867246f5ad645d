// The launcher's spinner is the sprite "ui/loading_circle" that kx-paint draws; without it the spinner is
// the magenta checker, with one warning naming the sprite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "LauncherProcess.h"
#include "platform/engine/render/Texture2D.h"
#include "support/TempDir.h"

namespace {

using KXTest::LauncherProcess;

// Where the demo's Update scene puts the spinner on a 1920x1080 screen (64x64, 96 px from the right, 100
// px from the bottom, about its centre).
constexpr int SpinnerLeft = 1920 - 96 - 32, SpinnerTop = 1080 - 100 - 32, SpinnerSize = 64;

struct Seen {
    int magenta = 0;
    int darkest = 255;
    int brightest = 0;
    int white = 0;
};

Seen LookAtSpinner(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    Engine::Texture2D picture(0, 0);
    Seen seen;
    if (!picture.LoadImage(bytes)) return seen;
    for (int y = SpinnerTop; y < SpinnerTop + SpinnerSize; ++y)
        for (int x = SpinnerLeft; x < SpinnerLeft + SpinnerSize; ++x) {
            const auto* p = &picture.pixels()[static_cast<std::size_t>(y * picture.width() + x) * 4];
            if (p[0] > 200 && p[1] < 50 && p[2] > 200) ++seen.magenta;
            const int grey = (p[0] + p[1] + p[2]) / 3;
            seen.darkest = std::min(seen.darkest, grey);
            seen.brightest = std::max(seen.brightest, grey);
            if (grey > 200) ++seen.white;
        }
    return seen;
}

TEST(SpinnerSprite, IsDrawnFromThePaintedSpriteOrShownMissing) {
    KXTest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sa");
    std::filesystem::create_directories(dir.path() / "painted" / "ui");
    std::filesystem::create_directories(dir.path() / "none");
    const std::string paint = std::string(KX_BINARY_DIR "/bin/kx-paint --spinner ") +
                              (dir.path() / "painted" / "ui" / "loading_circle.png").string();
    ASSERT_EQ(std::system(paint.c_str()), 0);
    const std::string warning = "its sprite 'ui/loading_circle' has no texture";
    for (const bool painted : {true, false}) {
        SCOPED_TRACE(painted ? "painted" : "missing");
        const auto shot = dir.path() / (painted ? "painted.png" : "missing.png");
        LauncherProcess run({"--streaming-assets", (dir.path() / "sa").string(), "--persistent-data",
                             (dir.path() / (painted ? "pd1" : "pd2")).string(), "--sprites",
                             (dir.path() / (painted ? "painted" : "none")).string(), "--network", "none",
                             "--seconds", "3", "--screenshot", shot.string(), "--at", "2.8"});
        EXPECT_EQ(run.Wait(), 4) << run.Errors();
        const Seen seen = LookAtSpinner(shot);
        const std::string errors = run.Errors();
        std::size_t warnings = 0;
        for (auto at = errors.find(warning); at != std::string::npos; at = errors.find(warning, at + 1))
            ++warnings;
        if (painted) {
            EXPECT_EQ(seen.magenta, 0);
            // White dots on the screen behind them, not one flat square (which covers more than half of
            // its box at any angle).
            EXPECT_GT(seen.brightest - seen.darkest, 60);
            EXPECT_GT(seen.white, SpinnerSize * SpinnerSize / 50);
            EXPECT_LT(seen.white, SpinnerSize * SpinnerSize * 2 / 5);
            EXPECT_EQ(warnings, 0u) << errors;
        } else {
            EXPECT_GT(seen.magenta, SpinnerSize * SpinnerSize / 4);
            EXPECT_EQ(warnings, 1u) << errors;
        }
    }
}

} // namespace
