/*
 * Checks colour fades and the mesh of a partly filled image. A fade changes the colour that is
 * drawn and leaves the graphic's own colour alone; Step(seconds) moves it along by real or game
 * time.
 */
#include "support/UITestScene.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/ui/Image.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;

class GraphicTest : public KXTest::EngineFixture {};

TEST_F(GraphicTest, ACrossFadeOverRealTimeRunsWhileGameTimeStands) {
    auto* image = UITest::MakeRect("Img", UITest::MakeCanvas(), 0, 0, 10, 10)->AddComponent<Image>();
    Time::SetTimeScale(0.0f);
    image->CrossFadeColor(Color::black(), 0.2f, true, true);
    Step(0.1f);
    // After 0.1 of 0.2 seconds the fade from white to black is halfway, at 0.5.
    KXTest::ExpectNear(image->drawColor(), {0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_TRUE(image->isFading());
    Step(0.1f);
    KXTest::ExpectNear(image->drawColor(), Color::black());
    EXPECT_FALSE(image->isFading());
    KXTest::ExpectNear(image->color(), Color::white());

    // The third argument now picks game time, which stands still at scale 0, so the drawn colour
    // stays black.
    image->CrossFadeColor(Color::red(), 0.2f, false, true);
    Step(0.5f);
    KXTest::ExpectNear(image->drawColor(), Color::black());
}

TEST_F(GraphicTest, ALaterFadeReplacesARunningOneAndWritingTheColourEndsIt) {
    auto* image = UITest::MakeRect("Img", UITest::MakeCanvas(), 0, 0, 10, 10)->AddComponent<Image>();
    // With the last argument false the target's alpha is ignored and stays 1. A duration of zero
    // applies at once, without a step.
    image->CrossFadeColor(Color(0, 0, 0, 0), 0.0f, true, false);
    KXTest::ExpectNear(image->drawColor(), Color(0, 0, 0, 1));
    image->CrossFadeColor(Color::white(), 1.0f, true, true);
    Step(0.5f);
    // The replaced fade still had half a second to run and must not pull the colour back towards
    // white.
    image->CrossFadeColor(Color::blue(), 0.1f, true, true);
    Step(0.1f);
    KXTest::ExpectNear(image->drawColor(), Color::blue());
    image->CrossFadeColor(Color::red(), 1.0f, true, true);
    image->SetColor(Color::green());
    Step(0.5f);
    KXTest::ExpectNear(image->drawColor(), Color::green());
}

TEST_F(GraphicTest, AFilledImageMeshCoversTheFilledPart) {
    auto* image = UITest::MakeRect("Img", UITest::MakeCanvas(), 0, 0, 100, 10)->AddComponent<Image>();
    image->SetType(Image::Type::Filled);
    image->SetFillAmount(1.5f);
    EXPECT_EQ(image->fillAmount(), 1.0f);
    image->SetFillAmount(0.25f);
    const auto& vertices = image->mesh().vertices();
    ASSERT_EQ(vertices.size(), 4u);
    // Vertices 0 and 2 are on opposite sides, so their distance is the filled width: 0.25 of 100
    // is 25.
    EXPECT_NEAR(vertices[2].position.x - vertices[0].position.x, 25.0f, 1e-4f);
    // Nothing filled means no vertices at all, not a quad of zero width.
    image->SetFillAmount(0.0f);
    EXPECT_EQ(image->mesh().currentVertCount(), 0);
}
