#pragma once
// The layout of a text label: its visible characters (with their boxes in the label's local space),
// lines and links.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Rect.h"

namespace Engine {

struct KX_API TextCharacterInfo {
    char32_t character = 0;
    // A sprite glyph from a <sprite> tag; `spriteIndex` is its index in the label's sprite asset (-1: none).
    bool isSprite = false;
    std::int32_t spriteIndex = -1;
    std::int32_t lineNumber = 0;
    Rect box;
};

struct KX_API TextLinkInfo {
    std::string linkID;
    std::string linkText;
    std::int32_t linkTextfirstCharacterIndex = 0;
    std::int32_t linkTextLength = 0;

    const std::string& GetLinkID() const { return linkID; }
    const std::string& GetLinkText() const { return linkText; }
};

struct KX_API TextLineInfo {
    std::int32_t firstCharacterIndex = 0;
    std::int32_t characterCount = 0;
    float width = 0.0f;
};

struct KX_API TextInfo {
    std::vector<TextCharacterInfo> characterInfo;
    std::vector<TextLineInfo> lineInfo;
    std::vector<TextLinkInfo> linkInfo;

    std::int32_t characterCount() const { return static_cast<std::int32_t>(characterInfo.size()); }
    std::int32_t lineCount() const { return static_cast<std::int32_t>(lineInfo.size()); }
    std::int32_t linkCount() const { return static_cast<std::int32_t>(linkInfo.size()); }
};

} // namespace Engine
