/*
 * Stores the string and font of a plain text; only a real change of the string marks the vertices
 * dirty.
 */
#include "platform/engine/text/Text.h"

#include "platform/engine/text/FontAsset.h"

namespace Engine {

void Text::SetText(std::string value) {
    if (value == text_) return;
    text_ = std::move(value);
    SetVerticesDirty();
}

const std::shared_ptr<FontAsset>& Text::font() const {
    return font_ ? font_ : FontAsset::Default();
}

} // namespace Engine
