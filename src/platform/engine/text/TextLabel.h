#pragma once
// The rich-text label: a graphic that shows text in a font at a size, aligned in its rectangle and
// wrapped at its width. Tags: <sprite=name> shows a sprite glyph, <link="id">…</link> marks a link,
// <br> breaks the line; <b> <i> <u> <s> <color=…> <size=…> <alpha=…> <mark=…> <sup> <sub> and their
// closing tags change only the look; any other text in angle brackets is shown as it stands.
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/engine/text/TextInfo.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {

class FontAsset;
class SpriteAsset;

enum class TextAlignment {
    TopLeft = 0,
    Top = 1,
    TopRight = 2,
    Left = 3,
    Center = 4,
    Right = 5,
    BottomLeft = 6,
    Bottom = 7,
    BottomRight = 8,
};

class KX_API TextLabel : public MaskableGraphic {
public:
    TextLabel();

    const std::string& text() const noexcept { return text_; }
    void SetText(std::string value);
    // The font; the default font when none is set.
    const std::shared_ptr<FontAsset>& font() const;
    void SetFont(std::shared_ptr<FontAsset> value);
    float fontSize() const noexcept { return fontSize_; }
    void SetFontSize(float value);
    TextAlignment alignment() const noexcept { return alignment_; }
    void SetAlignment(TextAlignment value);
    bool enableWordWrapping() const noexcept { return enableWordWrapping_; }
    void SetEnableWordWrapping(bool value);
    const std::shared_ptr<SpriteAsset>& spriteAsset() const noexcept { return spriteAsset_; }
    void SetSpriteAsset(std::shared_ptr<SpriteAsset> value);

    // The width the text needs on one line per paragraph (no wrapping), and the height it needs
    // wrapped at the current width.
    float preferredWidth();
    float preferredHeight();

    // The text without its tags, as shown.
    std::string GetParsedText();
    const TextInfo& textInfo();
    // Lays the text out now for the current rectangle.
    void ForceMeshUpdate();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    void Layout();
    void MarkDirty();

    std::string text_;
    std::shared_ptr<FontAsset> font_;
    float fontSize_ = 36.0f;
    TextAlignment alignment_ = TextAlignment::TopLeft;
    bool enableWordWrapping_ = true;
    std::shared_ptr<SpriteAsset> spriteAsset_;

    bool layoutDirty_ = true;
    Rect layoutRect_;
    TextInfo info_;
    std::string parsed_;
    float preferredWidth_ = 0.0f;
};

} // namespace Engine
