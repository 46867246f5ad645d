/*
 * Checks how labels measure, wrap, parse and hit-test text, and how an input field filters its
 * text and reports edits. Labels from the fixture start at the screen's bottom-left corner with
 * size 20, so many expected numbers are multiples of that. Tests that need exact widths switch to
 * the fallback font, whose metrics are fixed. Layout results are read straight after SetText
 * without stepping a frame, whereas clicks on the input field need a Step to be delivered.
 */
#include "platform/engine/text/TextLabel.h"
#include "support/UITestScene.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/InputField.h"
#include "platform/engine/text/SpriteAsset.h"
#include "platform/engine/text/TextUtilities.h"
#include "support/EngineFixture.h"

using namespace Engine;

class TextLabelTest : public KXTest::EngineFixture {
protected:
    TextLabel* MakeLabel(float width = 1000, float height = 100) {
        auto* label =
            UITest::MakeRect("Label", UITest::MakeCanvas(), 0, 0, width, height)->AddComponent<TextLabel>();
        label->SetFontSize(20);
        return label;
    }
};

TEST_F(TextLabelTest, TheDefaultFontMeasuresChineseWiderThanLatin) {
    const auto& font = FontAsset::Default();
    ASSERT_TRUE(font->hasFace()) << "the CJK font is installed by ./kx deps";
    EXPECT_NE(font->name().find("CJK"), std::string::npos);
    EXPECT_TRUE(font->HasCharacter(U'中'));
    auto* label = MakeLabel();
    label->SetText("中文");
    // Two full-width glyphs at size 20 make 40; the slack allows for rounding in the real font.
    EXPECT_NEAR(label->preferredWidth(), 40.0f, 0.5f);
    const float chinese = label->preferredWidth();
    label->SetText("ab");
    EXPECT_GT(label->preferredWidth(), 5.0f);
    EXPECT_LT(label->preferredWidth(), chinese);
    EXPECT_NEAR(label->preferredHeight(), font->LineHeight(20), 1e-3f);
    // Empty text has no height either, not the height of one blank line.
    label->SetText("");
    EXPECT_EQ(label->preferredWidth(), 0.0f);
    EXPECT_EQ(label->preferredHeight(), 0.0f);
}

TEST_F(TextLabelTest, TheFallbackMetricsStandInWithoutAFontFile) {
    auto* label = MakeLabel();
    label->SetFont(FontAsset::Fallback());
    label->SetText("a中");
    // With the fallback font a Latin letter is half the size wide and a CJK glyph the full size:
    // 10 + 20 = 30.
    EXPECT_NEAR(label->preferredWidth(), 30.0f, 1e-4f);
    // A missing file gives null; the fallback is not substituted here.
    EXPECT_EQ(FontAsset::Load("no/such/font.ttf"), nullptr);
}

TEST_F(TextLabelTest, LongTextWrapsAtTheWidthAndHardBreaksStay) {
    auto* label = MakeLabel(50);
    label->SetFont(FontAsset::Fallback());
    // At width 50 each half breaks once: "aaaa aaaa" is 40 + 10 + 40 = 90 wide, and four CJK
    // glyphs are 80. With the hard break that makes 4 lines.
    label->SetText("aaaa aaaa<br>中中中中");
    // 20-unit CJK glyphs wrap two to a line; Latin words wrap at the space.
    EXPECT_EQ(label->textInfo().lineCount(), 4);
    // The preferred width ignores wrapping and takes the longest hard line, 90 against 80. The
    // preferred height does count wrapped lines, at 24 each.
    EXPECT_NEAR(label->preferredWidth(), 90.0f, 1e-4f);
    EXPECT_NEAR(label->preferredHeight(), 4 * 24.0f, 1e-3f);
    // The tag becomes a newline, while breaks made by wrapping leave no trace in the text.
    EXPECT_EQ(label->GetParsedText(), "aaaa aaaa\n中中中中");
}

TEST_F(TextLabelTest, TagsBecomeSpritesAndLinksOthersStayAsText) {
    auto* label = MakeLabel();
    auto sprites = std::make_shared<SpriteAsset>();
    auto coin = Sprite::Create(nullptr, {0, 0, 64, 32});
    coin->SetName("coin");
    sprites->sprites.push_back(coin);
    label->SetSpriteAsset(sprites);
    label->SetText("<b>x</b><sprite=coin><link=\"shop\">买</link><what>");
    const TextInfo& info = label->textInfo();
    // One letter, one sprite, one linked glyph and the six characters of the unknown tag make 9.
    // The bold tags count for nothing.
    ASSERT_EQ(info.characterCount(), 9);
    EXPECT_TRUE(info.characterInfo[1].isSprite);
    EXPECT_EQ(info.characterInfo[1].spriteIndex, 0);
    // The sprite is scaled to the font size with its shape kept: 64x32 at size 20 becomes 40 wide.
    EXPECT_NEAR(info.characterInfo[1].box.width, 40.0f, 1e-4f);
    ASSERT_EQ(info.linkCount(), 1);
    EXPECT_EQ(info.linkInfo[0].GetLinkID(), "shop");
    EXPECT_EQ(info.linkInfo[0].GetLinkText(), "买");
    // A sprite takes up a character but adds nothing to the parsed text.
    EXPECT_EQ(label->GetParsedText(), "x买<what>");
}

TEST_F(TextLabelTest, BytesThatAreNotUtf8ShowAsReplacementCharacters) {
    auto* label = MakeLabel();
    // C0 and 80 are invalid on their own and give one replacement each. E4 B8 is the start of a
    // three-byte character cut short and gives one for the pair, so with the letter there are 4
    // characters.
    label->SetText(std::string("a\xC0\x80\xE4\xB8", 5));
    EXPECT_EQ(label->GetParsedText(), "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(label->textInfo().characterCount(), 4);
}

TEST_F(TextLabelTest, TheLinkUnderAScreenPointIsFound) {
    auto* label = MakeLabel(400, 100);
    label->SetFont(FontAsset::Fallback());
    // At 10 units a letter, "here" spans 30 to 70 and "there" 110 to 160. So x = 40 hits the first
    // link, 130 the second and 5 the plain text before them; y = 10 is far below the 24-unit line
    // at the top.
    label->SetText("go <link=a>here</link> or <link=b>there</link>");
    // Top-left aligned from the screen's bottom-left corner: the line sits at the top of 0..100.
    EXPECT_EQ(TextUtilities::FindIntersectingLink(*label, {40, 90, 0}, nullptr), 0);
    EXPECT_EQ(TextUtilities::FindIntersectingLink(*label, {130, 90, 0}, nullptr), 1);
    EXPECT_EQ(TextUtilities::FindIntersectingLink(*label, {5, 90, 0}, nullptr), -1);
    EXPECT_EQ(TextUtilities::FindIntersectingLink(*label, {40, 10, 0}, nullptr), -1);
}

TEST_F(TextLabelTest, AnInputFieldKeepsWhatItsContentTypeAllowsAndReportsItsEdits) {
    auto* canvas = UITest::MakeCanvas();
    auto* go = UITest::MakeRect("Input", canvas, 0, 0, 200, 40);
    go->AddComponent<Image>();
    auto* field = go->AddComponent<InputField>();
    auto* shown = UITest::MakeRect("Text", go, 0, 0, 200, 40)->AddComponent<TextLabel>();
    auto* hint = UITest::MakeRect("Placeholder", go, 0, 0, 200, 40)->AddComponent<TextLabel>();
    field->SetTextComponent(shown);
    field->SetPlaceholder(hint);
    EXPECT_TRUE(hint->gameObject()->activeSelf());

    std::vector<std::string> changes, ends;
    field->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    field->onEndEdit.AddListener([&](const std::string& t) { ends.push_back(t); });
    field->SetContentType(InputField::ContentType::IntegerNumber);
    // The letter is dropped, and so is the second minus, which is allowed only at the front. The
    // listener hears of the filtered result once.
    field->SetText("-12a3-");
    EXPECT_EQ(field->text(), "-123");
    EXPECT_FALSE(hint->gameObject()->activeSelf());
    EXPECT_EQ(shown->text(), "-123");

    PointerInput::Click(0, {10, 10});
    Step();
    EXPECT_TRUE(field->isFocused());
    // The 4 is accepted and the x refused, giving "-1234" and a single change. The two deletions
    // then leave "-123" and "-12".
    field->ProcessText("4x");
    field->Backspace();
    field->Backspace();
    // A click outside the 200x40 field takes the focus away, which ends the edit and reports the
    // final text once.
    PointerInput::Click(0, {1000, 1000});
    Step();
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"-123", "-1234", "-123", "-12"}));
    EXPECT_EQ(ends, (std::vector<std::string>{"-12"}));

    field->SetContentType(InputField::ContentType::Password);
    field->SetCharacterLimit(3);
    // The limit counts characters, not bytes: the three that are kept take 7 bytes in UTF-8. The
    // field keeps the real text, while the label shows one star for each character.
    field->SetText("密码12");
    EXPECT_EQ(field->text(), "密码1");
    EXPECT_EQ(shown->text(), "***");
}
