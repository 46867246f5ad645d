/*
 * Turns a drop into a call of DropEvent, ignoring events without a dragged object; the callable
 * must accept a null item.
 */
#include "framework/ui/DropItem.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"

namespace KX {

void DropItem::OnDrop(Engine::PointerEventData& eventData) {
    Engine::GameObject* dragged = eventData.pointerDrag.get();
    if (!dragged) return;
    DragItem* dragItem = dragged->GetComponent<DragItem>();
    if (DropEvent)
        DropEvent(dragItem);
    else
        Engine::Debug::LogWarning("拖拽结束事件为null");
}

} // namespace KX
