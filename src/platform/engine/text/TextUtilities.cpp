/*
 * Finds the link under a screen point by converting the point to the label's local space and
 * testing it against character boxes.
 */
#include "platform/engine/text/TextUtilities.h"

#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace Engine {

std::int32_t TextUtilities::FindIntersectingLink(TextLabel& text, Vector3 position, const Camera* camera) {
    const auto* rect = text.rectTransform();
    Vector2 local;
    if (!rect || !RectTransformUtility::ScreenPointToLocalPointInRectangle(*rect, {position.x, position.y},
                                                                           camera, local))
        return -1;
    // This lays the text out first if needed, so the boxes match the current text and rectangle.
    const TextInfo& info = text.textInfo();
    for (std::int32_t link = 0; link < info.linkCount(); ++link) {
        const TextLinkInfo& linkInfo = info.linkInfo[static_cast<std::size_t>(link)];
        for (std::int32_t i = 0; i < linkInfo.linkTextLength; ++i) {
            const Rect box =
                info.characterInfo[static_cast<std::size_t>(linkInfo.linkTextfirstCharacterIndex + i)].box;
            // Testing each character keeps the empty space around a wrapped link from matching.
            // Edges are inclusive, so on a shared edge the earlier link wins.
            if (local.x >= box.xMin() && local.x <= box.xMax() && local.y >= box.yMin() &&
                local.y <= box.yMax())
                return link;
        }
    }
    return -1;
}

} // namespace Engine
