// kx-launcher --screenshot FILE --at SECONDS, headless: one 1920x1080 PNG per pair, at its time or,
// when the run ends first, of its last frame.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/render/Texture2D.h"
#include "support/TempDir.h"

namespace {

// Of the three times, 0.1 and 0.4 lie inside the 0.6-second run and 60 lies past its end, so the
// third picture comes from the last frame. The 0.4 pair is given first on purpose, to show that
// time and not argument order decides.
TEST(ScreenshotOption, WritesOnePngPerPairHeadless) {
    KXTest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sa");
    const auto first = dir.path() / "first.png";
    const auto second = dir.path() / "second.png";
    const auto last = dir.path() / "last.png";
    const std::string command = std::string(KX_BINARY_DIR "/bin/kx-launcher") + " --streaming-assets " +
                                (dir.path() / "sa").string() + " --persistent-data " + (dir.path() / "pd").string() +
                                " --scenes " KX_SOURCE_DIR "/demo/scenes --network none --seconds 0.6 --screenshot " + second.string() + " --at 0.4" +
                                " --screenshot " + first.string() + " --at 0.1 --screenshot " + last.string() + " --at 60 > " + (dir.path() / "out").string();
    // Without a network the launcher is still waiting when the run ends.
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS has a meaning only after WIFEXITED holds.
    // Exit code 4 is what a run that ends while still waiting must give.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 4);
    for (const auto& file : {first, second, last}) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The texture starts at 0x0, so the size checked below comes from the decoded file.
        Engine::Texture2D picture(0, 0);
        ASSERT_TRUE(picture.LoadImage(bytes)) << file;
        EXPECT_EQ(picture.width(), 1920);
        EXPECT_EQ(picture.height(), 1080);
    }
    std::ifstream out(dir.path() / "out");
    const std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    // The log must name the 0.1 picture ahead of the 0.4 one, though it was asked for later.
    EXPECT_LT(printed.find("screenshot: " + first.string()), printed.find("screenshot: " + second.string()));
}

TEST(ScreenshotOption, ScreenshotWithoutItsTimeIsRefused) {
    KXTest::TempDir dir;
    const std::string command = std::string(KX_BINARY_DIR "/bin/kx-launcher") + " --streaming-assets " +
                                dir.path().string() + " --screenshot x.png 2>/dev/null";
    // Any non-zero status counts as a refusal; the error text is discarded.
    EXPECT_NE(std::system(command.c_str()), 0);
}

} // namespace
