// Text is drawn where TextLabel laid it out: every inked pixel inside the box of a measured line.
#include <gtest/gtest.h>

#include "support/RenderAssets.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/text/TextLabel.h"
#include "support/UITestScene.h"
#include "support/EngineFixture.h"

namespace {

using namespace Engine;
using RenderTest::Rgba;

class TextDrawTest : public KXTest::EngineFixture {};

// Compares two independent results: the boxes the label reports and the pixels on screen. Ink must
// stay inside the boxes and also nearly fill them, so text that is shifted, cut short or absent
// fails.
TEST_F(TextDrawTest, GlyphsLieInTheMeasuredLines) {
    struct Case {
        const char* name;
        const char* text;
        Rect area;
        float fontSize;
        TextAlignment alignment;
        int lines;
    };
    // One case fits on a single centred line; the other is too long for 420 units at size 32 and
    // must wrap once.
    const Case cases[] = {
        {"CJK status line", "正在下载资源 42%", Rect(360, 500, 1200, 60), 36, TextAlignment::Center, 1},
        {"wrapped label", "Downloading the latest resources, please wait", Rect(200, 200, 420, 120), 32,
         TextAlignment::TopLeft, 2},
    };
    auto renderer = ScreenRenderer::Headless(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* canvas = UITest::MakeCanvas();
        auto* label = UITest::MakeRect("Label", canvas, c.area.x, c.area.y, c.area.width, c.area.height)
                          ->AddComponent<TextLabel>();
        label->SetText(c.text);
        label->SetFontSize(c.fontSize);
        label->SetAlignment(c.alignment);
        Step();
        renderer->DrawFrame();
        const RenderTest::Picture picture{1920, 1080, renderer->Pixels()};

        // Line boxes in screen pixels: the label's local space is offset by its rectangle's corner.
        const TextInfo& info = label->textInfo();
        // An assertion and not an expectation, because the line numbers below index a vector of
        // exactly this size.
        ASSERT_EQ(info.lineCount(), c.lines);
        std::vector<Rect> lines(static_cast<std::size_t>(c.lines));
        for (const auto& character : info.characterInfo) {
            Rect box = character.box;
            box.x += c.area.x;
            box.y += c.area.y;
            Rect& line = lines[static_cast<std::size_t>(character.lineNumber)];
            // A width of zero marks a line with no character yet, so its first box is taken as it
            // is. Merging with the empty rectangle would stretch the line to the screen's origin.
            line = line.width == 0 ? box
                                   : Rect::MinMaxRect(std::min(line.xMin(), box.xMin()), std::min(line.yMin(), box.yMin()),
                                                      std::max(line.xMax(), box.xMax()), std::max(line.yMax(), box.yMax()));
        }
        // The text is light on dark, so red alone tells ink from background. The threshold skips
        // the faintest edge pixels.
        const auto inked = [](Rgba p) { return p.r > 40; };
        int outside = 0;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                if (!inked(picture.At(x, y))) continue;
                const Vector2 centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                bool in = false;
                // Each line box is widened by one pixel on every side, so smoothed glyph edges do
                // not count as outside.
                for (const Rect& line : lines)
                    in = in || Rect(line.x - 1, line.y - 1, line.width + 2, line.height + 2).Contains(centre);
                outside += in ? 0 : 1;
            }
        EXPECT_EQ(outside, 0);
        for (const Rect& line : lines) {
            // The far edges are compared with <= so that a line ending exactly on the area's
            // border passes.
            EXPECT_TRUE(c.area.Contains(line.min()) && line.xMax() <= c.area.xMax() && line.yMax() <= c.area.yMax());
            // Ink spans the line: from near its start to near its end.
            const auto ink = picture.Bounds(line, inked);
            ASSERT_TRUE(ink.has_value());
            // At size 36 this allows under 10.8 pixels of blank before the first ink, and the next
            // check under 21.6 after the last.
            EXPECT_LT(ink->xMin() - line.xMin(), c.fontSize * 0.3f);
            EXPECT_LT(line.xMax() - ink->xMax(), c.fontSize * 0.6f);
        }
        Object::Destroy(canvas);
        Step();
    }
}

TEST_F(TextDrawTest, RichTextColoursAndSpriteTags) {
    RenderTest::AddAssets();
    auto renderer = ScreenRenderer::Headless(1920, 1080);
    auto* canvas = UITest::MakeCanvas();
    auto* label = UITest::MakeRect("Label", canvas, 100, 100, 1000, 80)->AddComponent<TextLabel>();
    label->SetFontSize(60);
    // The sprite tag below is looked up by name in this asset.
    label->SetSpriteAsset(Resources::Load<SpriteAsset>("render/icons"));
    label->SetText("<color=#00FF00>绿</color><sprite=gem><color=red>红</color>");
    Step();
    renderer->DrawFrame();
    const RenderTest::Picture picture{1920, 1080, renderer->Pixels()};
    const auto& chars = label->textInfo().characterInfo;
    // The tags leave three characters: a glyph, the gem and another glyph. The indexes used below
    // depend on that count.
    ASSERT_EQ(chars.size(), 3u);
    // Character boxes are relative to the label, whose corner is at (100, 100) on screen.
    const auto within = [&](std::size_t k) {
        Rect box = chars[k].box;
        return Rect(box.x + 100, box.y + 100, box.width, box.height);
    };
    EXPECT_TRUE(picture.Bounds(within(0), [](Rgba p) { return p.g > 200 && p.r < 30 && p.b < 30; }));
    // The gem shows cyan, its own colour, although it stands between two coloured pieces of text.
    EXPECT_TRUE(picture.Bounds(within(1), [](Rgba p) { return p.g > 200 && p.b > 200 && p.r < 30; }));
    EXPECT_TRUE(picture.Bounds(within(2), [](Rgba p) { return p.r > 200 && p.g < 30 && p.b < 30; }));
    Resources::Clear();
}

} // namespace
