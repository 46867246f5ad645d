/*
 * Checks the defaults of a newly added text component (empty string, size 14, a font present) and
 * that setting a string leaves the graphic's mesh without vertices.
 */
#include "platform/engine/text/Text.h"

#include "support/EngineFixture.h"
#include "support/UITestScene.h"

using namespace Engine;

class TextTest : public KXTest::EngineFixture {};

TEST_F(TextTest, APlainTextHoldsItsStringAndDrawsNoRectangle) {
    auto* text = UITest::MakeRect("Fps", UITest::MakeCanvas(), 0, 0, 160, 40)->AddComponent<Text>();
    EXPECT_EQ(text->text(), "");
    EXPECT_EQ(text->fontSize(), 14);
    EXPECT_NE(text->font(), nullptr);
    text->SetText("FPS:60");
    EXPECT_EQ(text->text(), "FPS:60");
    EXPECT_TRUE(text->mesh().vertices().empty());
}
