#pragma once
// Makes a UI object draggable without moving it: each pointer that drags it drags a copy of its whole
// object, made on the nearest canvas above the item, following that pointer and destroyed when the
// drag ends. The copy lets pointer hits through, so a drop target under it still receives the drop.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

class KX_API DragItem : public Engine::Behaviour,
                        public Engine::IBeginDragHandler,
                        public Engine::IDragHandler,
                        public Engine::IEndDragHandler {
public:
    using OnDrapEvent = std::function<void(Engine::PointerEventData& eventData)>;

    // The copy each pointer drags, by pointer id.
    std::unordered_map<std::int32_t, Engine::Ref<Engine::RectTransform>> dicDragItem;
    OnDrapEvent OnDragBeginEvent;
    OnDrapEvent OnDragEvent;
    OnDrapEvent OnDragEndEvent;

    void OnBeginDrag(Engine::PointerEventData& eventData) override;
    void OnDrag(Engine::PointerEventData& eventData) override;
    // Without a live copy for the pointer nothing happens, the end callable included.
    void OnEndDrag(Engine::PointerEventData& eventData) override;

private:
    // Puts the pointer's copy where the pointer is on the copy's plane; a pointer position that cannot
    // be projected onto that plane leaves it where it was.
    void SetItemPosition(Engine::PointerEventData& eventData);
};

} // namespace KX
