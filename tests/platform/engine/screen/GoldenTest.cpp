// The fixture scenes drawn headless at 1920x1080 with the software renderer, against committed pictures.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/render/Resources.h"
#include "support/RenderAssets.h"
#include "support/EngineFixture.h"
#include "support/GoldenImage.h"

namespace {

using namespace Engine;

const std::filesystem::path Fixtures = std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/scenes/render";
const std::filesystem::path Goldens = std::filesystem::path(KX_SOURCE_DIR) / "tests/fixtures/render";

class GoldenTest : public KXTest::EngineFixture {
protected:
    // The scene refers to assets by name, so they are registered before the test body loads it.
    GoldenTest() { RenderTest::AddAssets(); }
    ~GoldenTest() override { Resources::Clear(); }
};

TEST_F(GoldenTest, LoadingLikeScreen) {
    auto renderer = ScreenRenderer::Headless(1920, 1080);
    // Ends the test if no renderer could be made, before the pointer is used.
    ASSERT_TRUE(renderer);
    SceneFile::LoadFile(Fixtures / "LoadingLike.json");
    // One engine frame lets the loaded scene settle before it is drawn.
    Step();
    renderer->DrawFrame();
    EXPECT_TRUE(KXTest::MatchesGolden(renderer->Pixels(), 1920, 1080, Goldens / "LoadingLike.png"));
    // Placeholders for missing textures or fonts log a warning, so an empty log shows that none
    // was drawn, even if the golden picture were to contain one.
    EXPECT_TRUE(log().Messages(LogType::Warning).empty());
}

} // namespace
