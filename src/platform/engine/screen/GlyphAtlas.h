#pragma once
// One texture holding every glyph drawn so far (white, the coverage in alpha), packed in shelves, and a
// small white block that untextured quads sample, so text and plain colours share one texture.
// A glyph is drawn by FreeType once per font, character and pixel size.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"

namespace Engine {

class FontAsset;
class Texture2D;

class KX_API GlyphAtlas {
public:
    struct Glyph {
        // Where the glyph's pixels are in the atlas, origin top-left; empty for whitespace.
        Rect area;
        // Pixels right of the pen and above the baseline of the bitmap's top-left corner.
        std::int32_t left = 0;
        std::int32_t top = 0;
    };

    explicit GlyphAtlas(std::int32_t size = 2048);
    ~GlyphAtlas();

    // The glyph, drawn into the atlas on first use; null when the font cannot draw it or it does not fit.
    const Glyph* Find(const std::shared_ptr<FontAsset>& font, char32_t character, std::int32_t pixelSize);
    // Whether a glyph did not fit since the last Clear.
    bool overflowed() const noexcept { return overflowed_; }
    // Forgets every glyph (the white block stays).
    void Clear();

    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    std::int32_t size() const noexcept { return size_; }
    // The texture coordinate (0..1, origin top-left) inside the white block.
    Vector2 whiteUV() const;
    // The part of the texture changed since the last call, in pixels; absent when nothing changed.
    std::optional<Rect> TakeChanged();

private:
    struct Key {
        const FontAsset* font;
        char32_t character;
        std::int32_t pixelSize;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    void Touch(Rect area);

    std::int32_t size_;
    std::shared_ptr<Texture2D> texture_;
    std::unordered_map<Key, std::optional<Glyph>, KeyHash> glyphs_;
    std::vector<std::shared_ptr<FontAsset>> fonts_;
    std::int32_t shelfX_ = 0;
    std::int32_t shelfY_ = 0;
    std::int32_t shelfHeight_ = 0;
    bool overflowed_ = false;
    std::optional<Rect> changed_;
};

} // namespace Engine
