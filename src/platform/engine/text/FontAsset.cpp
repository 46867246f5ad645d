/*
 * Opens font faces with FreeType and answers measurements as fractions of the em multiplied by the
 * wanted size. `Load` picks a face and stores its line metrics, `Default` tries a list of system
 * files once, and `Advance` caches widths per character. A font without a face answers from fixed
 * estimates instead. Two locks are in play: `gLibraryMutex` guards the FreeType library and its
 * faces across fonts, `mutex_` one font's cache.
 */
#include "platform/engine/text/FontAsset.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>

#include "platform/engine/log/Debug.h"

namespace Engine {

namespace {

// Where Debian's font packages put the faces we look for, best first.
constexpr std::array kDefaultFonts = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

std::mutex gLibraryMutex;

// Callers hold `gLibraryMutex`. A failed start is remembered as null, and `Load` then returns null
// each time.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

bool IsWide(char32_t c) {
    // From U+1100 on counts as wide, except U+2000 to U+2E7F, which holds punctuation and symbols:
    // U+4E2D is a full em, the dash U+2014 half an em.
    return c >= 0x1100 && !(c >= 0x2000 && c < 0x2E80);
}

} // namespace

struct FontAsset::FaceHandle {
    FT_Face face = nullptr;
};

FontAsset::~FontAsset() {
    if (!face_) return;
    std::lock_guard lock(gLibraryMutex);
    FT_Done_Face(face_->face);
    delete face_;
}

std::shared_ptr<FontAsset> FontAsset::Load(const std::filesystem::path& file, const std::string& familyHint) {
    std::lock_guard lock(gLibraryMutex);
    FT_Library library = Library();
    if (!library) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) return nullptr;
    const FT_Long faces = face->num_faces;
    // Each pass tests the face already open and swaps it for the next if its family does not
    // match. The last face is kept untested, and a file with a single face ignores the hint.
    for (FT_Long index = 1; index < faces && !familyHint.empty(); ++index) {
        if (face->family_name && std::string(face->family_name).find(familyHint) != std::string::npos) break;
        FT_Face next = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &next) != 0) break;
        FT_Done_Face(face);
        face = next;
    }
    // Metrics are divided by the em size below and in `Advance`, so a face without outlines or
    // with an em of 0 is refused.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    std::shared_ptr<FontAsset> font(new FontAsset());
    font->face_ = new FaceHandle{face};
    font->name_ = face->family_name ? face->family_name : file.stem().string();
    const float em = static_cast<float>(face->units_per_EM);
    font->ascender_ = static_cast<float>(face->ascender) / em;
    font->descender_ = static_cast<float>(face->descender) / em;
    font->lineHeight_ = static_cast<float>(face->height) / em;
    return font;
}

std::shared_ptr<FontAsset> FontAsset::Fallback() {
    std::shared_ptr<FontAsset> font(new FontAsset());
    font->name_ = "Fallback";
    return font;
}

const std::shared_ptr<FontAsset>& FontAsset::Default() {
    static const std::shared_ptr<FontAsset> font = [] {
        for (const char* path : kDefaultFonts)
            if (auto loaded = Load(path, "SC")) return loaded;
        Debug::LogWarning("No font file could be opened; text is measured with fallback metrics.");
        return Fallback();
    }();
    return font;
}

bool FontAsset::HasCharacter(char32_t character) const {
    // The fallback has an estimate for every character, so none counts as missing.
    if (!face_) return true;
    std::lock_guard lock(gLibraryMutex);
    return FT_Get_Char_Index(face_->face, character) != 0;
}

float FontAsset::Advance(char32_t character, float fontSize) const {
    {
        // This lock is released before FreeType's is taken, so the two are not held together. Two
        // threads may then measure the same character, but they get the same value and `emplace`
        // keeps the first.
        std::lock_guard lock(mutex_);
        if (const auto it = advances_.find(character); it != advances_.end()) return it->second * fontSize;
    }
    float ems = IsWide(character) ? 1.0f : 0.5f;
    if (face_) {
        std::lock_guard lock(gLibraryMutex);
        FT_Face face = face_->face;
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        // Unscaled advances are in font units: 500 of 1000 is stored as 0.5 em and gives 12 at
        // size 24, so one entry serves all sizes. If loading fails, the estimate is kept and
        // cached.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0)
            ems = static_cast<float>(face->glyph->advance.x) / static_cast<float>(face->units_per_EM);
    }
    std::lock_guard lock(mutex_);
    advances_.emplace(character, ems);
    return ems * fontSize;
}

float FontAsset::Kerning(char32_t left, char32_t right, float fontSize) const {
    if (!face_ || !FT_HAS_KERNING(face_->face)) return 0.0f;
    std::lock_guard lock(gLibraryMutex);
    FT_Face face = face_->face;
    FT_Vector kerning{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_UNSCALED, &kerning) != 0)
        return 0.0f;
    // A kerning of -80 units in an em of 1000 moves the right glyph by -1.6 at size 20.
    return static_cast<float>(kerning.x) / static_cast<float>(face->units_per_EM) * fontSize;
}

} // namespace Engine
