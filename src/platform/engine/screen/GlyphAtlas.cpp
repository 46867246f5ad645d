/*
 * Looks glyphs up by font, character and pixel size; on a miss it rasterizes the glyph, copies its
 * coverage into the texture and records where it landed. Space is handed out left to right along a
 * shelf, then on a new shelf below, and only Clear wins room back. Pixel writes are reported to
 * Touch, which gathers them into one rectangle for TakeChanged. Pointers returned by Find last
 * until the next Clear.
 */
#include "platform/engine/screen/GlyphAtlas.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/engine/render/Texture2D.h"
#include "platform/engine/text/FontAsset.h"

namespace Engine {

namespace {

constexpr std::int32_t WhiteBlock = 4;
// Keeps neighbouring glyphs out of each other's filtering.
constexpr std::int32_t Padding = 1;

} // namespace

// The character is shifted 9 bits so that sizes below 512 do not overlap it: 'A' (65) at size 20
// gives 65 * 512 + 20 = 33300 before the multiply spreads it.
std::size_t GlyphAtlas::KeyHash::operator()(const Key& key) const noexcept {
    const std::size_t a = std::hash<const void*>{}(key.font);
    const std::size_t b = (static_cast<std::size_t>(key.character) << 9) ^ static_cast<std::size_t>(key.pixelSize);
    return a ^ (b * 0x9E3779B97F4A7C15ull);
}

GlyphAtlas::GlyphAtlas(std::int32_t size) : size_(size), texture_(std::make_shared<Texture2D>(size, size)) {
    Clear();
}

GlyphAtlas::~GlyphAtlas() = default;

void GlyphAtlas::Clear() {
    glyphs_.clear();
    fonts_.clear();
    const auto pixels = texture_->pixels();
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
        pixels[i + 3] = 0;
    }
    for (std::int32_t y = 0; y < WhiteBlock; ++y)
        for (std::int32_t x = 0; x < WhiteBlock; ++x)
            pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x)) * 4 + 3] = 255;
    shelfX_ = WhiteBlock + Padding;
    shelfY_ = 0;
    shelfHeight_ = WhiteBlock;
    overflowed_ = false;
    Touch(Rect(0, 0, static_cast<float>(size_), static_cast<float>(size_)));
}

Vector2 GlyphAtlas::whiteUV() const {
    // Texel corner (2, 2), so bilinear filtering reads white on every side.
    const float centre = static_cast<float>(WhiteBlock) * 0.5f / static_cast<float>(size_);
    return {centre, centre};
}

void GlyphAtlas::Touch(Rect area) {
    if (!changed_) {
        changed_ = area;
        return;
    }
    changed_ = Rect::MinMaxRect(std::min(changed_->xMin(), area.xMin()), std::min(changed_->yMin(), area.yMin()),
                                std::max(changed_->xMax(), area.xMax()), std::max(changed_->yMax(), area.yMax()));
}

std::optional<Rect> GlyphAtlas::TakeChanged() {
    return std::exchange(changed_, std::nullopt);
}

const GlyphAtlas::Glyph* GlyphAtlas::Find(const std::shared_ptr<FontAsset>& font, char32_t character,
                                          std::int32_t pixelSize) {
    const Key key{font.get(), character, pixelSize};
    // An entry without a value is a remembered failure, which spares rasterizing the character
    // again.
    if (const auto it = glyphs_.find(key); it != glyphs_.end()) return it->second ? &*it->second : nullptr;

    GlyphBitmap bitmap;
    if (!font->Rasterize(character, pixelSize, bitmap)) {
        glyphs_.emplace(key, std::nullopt);
        return nullptr;
    }
    Glyph glyph;
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    if (bitmap.width > 0 && bitmap.height > 0) {
        // At size 2048, a glyph 10 wide at x 2040 would end at 2050, so it opens a new shelf below
        // the tallest glyph of this one.
        if (shelfX_ + bitmap.width > size_) {
            shelfY_ += shelfHeight_ + Padding;
            shelfX_ = 0;
            shelfHeight_ = 0;
        }
        if (bitmap.width > size_ || shelfY_ + bitmap.height > size_) {
            // Nothing is cached here, so the same glyph is tried again on the next call and can
            // fit after a Clear.
            overflowed_ = true;
            return nullptr;
        }
        const auto pixels = texture_->pixels();
        for (std::int32_t y = 0; y < bitmap.height; ++y)
            for (std::int32_t x = 0; x < bitmap.width; ++x) {
                const std::size_t at = (static_cast<std::size_t>(shelfY_ + y) * static_cast<std::size_t>(size_) +
                                        static_cast<std::size_t>(shelfX_ + x)) * 4;
                pixels[at + 3] = bitmap.coverage[static_cast<std::size_t>(y * bitmap.width + x)];
            }
        glyph.area = Rect(static_cast<float>(shelfX_), static_cast<float>(shelfY_), static_cast<float>(bitmap.width),
                          static_cast<float>(bitmap.height));
        Touch(glyph.area);
        shelfX_ += bitmap.width + Padding;
        shelfHeight_ = std::max(shelfHeight_, bitmap.height);
    }
    // The key holds a bare address; keeping the font alive stops a new font from taking that
    // address and matching this glyph.
    if (std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end()) fonts_.push_back(font);
    return &*glyphs_.emplace(key, glyph).first->second;
}

} // namespace Engine
