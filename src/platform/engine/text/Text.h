#pragma once
// The plain UI text: one string in a font at a size, without tags. Its glyphs are laid out by the
// drawing backend, so it builds no mesh of its own.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {

class FontAsset;

class KX_API Text : public MaskableGraphic {
public:
    Text() { useLegacyMeshGeneration = false; }

    const std::string& text() const noexcept { return text_; }
    void SetText(std::string value);
    // The font; the default font when none is set.
    const std::shared_ptr<FontAsset>& font() const;
    void SetFont(std::shared_ptr<FontAsset> value) { font_ = std::move(value); }
    std::int32_t fontSize() const noexcept { return fontSize_; }
    void SetFontSize(std::int32_t value) { fontSize_ = value; }

protected:
    void OnPopulateMesh(VertexHelper&) override {}

private:
    std::string text_;
    std::shared_ptr<FontAsset> font_;
    std::int32_t fontSize_ = 14;
};

} // namespace Engine
