#pragma once
// A font face for measuring text: glyph advances, kerning and line metrics at a given size, read with
// FreeType. The default font is the system's CJK font, so Chinese text measures as it will show; when
// no font file can be opened, fixed fallback metrics stand in (half an em for Latin, a full em for
// wide characters) and a warning is logged once.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/Export.h"

namespace Engine {

class KX_API FontAsset {
public:
    ~FontAsset();
    FontAsset(const FontAsset&) = delete;
    FontAsset& operator=(const FontAsset&) = delete;

    // The face of a font file (a collection holds several; `familyHint` picks the first face whose
    // family name contains it). Null when the file cannot be read as a font.
    static std::shared_ptr<FontAsset> Load(const std::filesystem::path& file,
                                           const std::string& familyHint = {});
    // A font with the fallback metrics only.
    static std::shared_ptr<FontAsset> Fallback();
    // The system CJK font (simplified Chinese face), else the fallback; made once.
    static const std::shared_ptr<FontAsset>& Default();

    const std::string& name() const noexcept { return name_; }
    bool hasFace() const noexcept { return face_ != nullptr; }
    bool HasCharacter(char32_t character) const;

    // Sizes in the units of `fontSize` (the em size).
    float Advance(char32_t character, float fontSize) const;
    float Kerning(char32_t left, char32_t right, float fontSize) const;
    float Ascender(float fontSize) const { return ascender_ * fontSize; }
    // Negative: below the baseline.
    float Descender(float fontSize) const { return descender_ * fontSize; }
    float LineHeight(float fontSize) const { return lineHeight_ * fontSize; }

private:
    FontAsset() = default;

    struct FaceHandle;
    std::string name_;
    FaceHandle* face_ = nullptr;
    float ascender_ = 0.88f;
    float descender_ = -0.12f;
    float lineHeight_ = 1.2f;
    mutable std::mutex mutex_;
    // Advances in ems, by character.
    mutable std::unordered_map<char32_t, float> advances_;
};

} // namespace Engine
