/*
 * Carries a copy of the item through a drag, with one entry in dicDragItem per pointer id, so
 * several pointers can drag at once. Begin creates the entry, drag moves its copy and end removes
 * both.
 */
#include "framework/ui/DragItem.h"

#include "framework/core/EngineExtentionScene.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace KX {

void DragItem::OnBeginDrag(Engine::PointerEventData& eventData) {
    // The search starts at the parent, so a canvas on the item itself does not count. Failing here
    // leaves no stray copy, as nothing has been created yet.
    Engine::GameObject* parent = gameObject()->parent();
    Engine::Canvas* canvas = parent ? parent->GetComponentInParent<Engine::Canvas>() : nullptr;
    if (!canvas) throw Base::InvalidOperationException("DragItem " + name() + " has no canvas above it");

    Engine::GameObject* copy = Engine::Object::Instantiate(gameObject());
    Engine::Transform* own = transform();
    copy->transform()->SetParent(canvas->transform(), false);
    // The pose is copied after the change of parent, which would otherwise affect where the copy
    // appears.
    copy->transform()->SetPosition(own->position());
    copy->transform()->SetRotation(own->rotation());
    copy->transform()->SetLocalScale(own->localScale());
    EngineExtention::GetOrAddComponent<Engine::CanvasGroup>(copy)->SetBlocksRaycasts(false);

    // The cast is unchecked: the item must have a RectTransform.
    dicDragItem[eventData.pointerId] = static_cast<Engine::RectTransform*>(copy->transform());
    SetItemPosition(eventData);
    if (OnDragBeginEvent) OnDragBeginEvent(eventData);
}

// Unlike the end callable, this one runs even without a copy for the pointer.
void DragItem::OnDrag(Engine::PointerEventData& eventData) {
    SetItemPosition(eventData);
    if (OnDragEvent) OnDragEvent(eventData);
}

void DragItem::OnEndDrag(Engine::PointerEventData& eventData) {
    const auto it = dicDragItem.find(eventData.pointerId);
    if (it == dicDragItem.end() || !it->second) return;
    // The listener may change the map and invalidate `it`, so the object is fetched first and the
    // entry is erased by key.
    Engine::GameObject* copy = it->second->gameObject();
    if (OnDragEndEvent) OnDragEndEvent(eventData);
    dicDragItem.erase(eventData.pointerId);
    Engine::Object::Destroy(copy);
}

void DragItem::SetItemPosition(Engine::PointerEventData& eventData) {
    const auto it = dicDragItem.find(eventData.pointerId);
    if (it == dicDragItem.end() || !it->second) return;
    Engine::RectTransform* copy = it->second.get();
    Engine::Vector3 world;
    if (Engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(*copy, eventData.position,
                                                                         eventData.pressEventCamera(), world))
        copy->SetPosition(world);
}

} // namespace KX
