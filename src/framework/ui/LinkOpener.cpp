/*
 * Passes a click on a rich text's link to the single registered listener. AddOnLinkListener has to
 * come first, because a click without a listener or a label is dropped.
 */
#include "framework/ui/LinkOpener.h"

#include "platform/engine/core/GameObject.h"

#include "platform/engine/text/TextUtilities.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/PointerEventData.h"

void LinkOpener::AddOnLinkListener(const LinkClick& click) {
    if (!textpro) {
        textpro = GetComponent<Engine::TextLabel>();
        if (textpro) textpro->SetRaycastTarget(true);
    }
    onClick = click;
}

void LinkOpener::OnPointerClick(Engine::PointerEventData& eventData) {
    Engine::TextLabel* text = textpro.get();
    Engine::TextLabel* own = GetComponent<Engine::TextLabel>();
    if (!text || !onClick || !own) return;
    const Engine::Canvas* canvas = text->canvas();
    const Engine::Camera* camera = canvas ? canvas->worldCamera() : nullptr;
    // The search runs on the object's own label, whereas the link data is read from textpro, so
    // the index is checked against that label's link count before use.
    const std::int32_t index = Engine::TextUtilities::FindIntersectingLink(
        *own, {eventData.position.x, eventData.position.y, 0.0f}, camera);
    // The search gives -1 when the click hit no link.
    if (index == -1) return;
    const Engine::TextInfo& info = text->textInfo();
    if (index >= info.linkCount()) return;
    const Engine::TextLinkInfo& link = info.linkInfo[static_cast<std::size_t>(index)];
    onClick(index, link.GetLinkID(), link.GetLinkText());
}
