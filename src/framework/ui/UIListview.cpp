/*
 * Forwards list operations to the implementation chosen by InitListview and keeps track of the
 * selected item. The forwarding methods use the implementation unchecked, so InitListview must
 * come before them. Items get a link back to this control in AddItem, and Select uses that link to
 * move the selection.
 */
#include "framework/ui/UIListview.h"

#include "framework/core/EngineExtentionScene.h"
#include "framework/ui/UIListviewInfinite.h"
#include "framework/ui/UIListviewNormal.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/GraphicRaycaster.h"

namespace KX {

void UIListview::Init() {
    EngineExtention::GetOrAddComponent<Engine::Canvas>(gameObject());
    EngineExtention::GetOrAddComponent<Engine::GraphicRaycaster>(gameObject());
    scroll = GetComponent<Engine::ScrollRect>();
    // The path goes through the child Viewport to its child Content; if either is missing, content
    // becomes null.
    Engine::Transform* found = transform()->Find("Viewport/Content");
    content = found ? dynamic_cast<Engine::RectTransform*>(found) : nullptr;
}

void UIListview::InitListview(Engine::GameObject* listviewGo, CreateItemClass create, bool infinite) {
    if (infinite) {
        auto list = std::make_unique<UIListviewInfinite>(listviewInfo);
        // Taken at this moment, so the callback has to be assigned before InitListview; a later
        // change does not reach this list.
        list->onUpdateItem = onUpdateItem;
        uIListview = std::move(list);
    } else {
        uIListview = std::make_unique<UIListviewNormal>(listviewInfo);
    }
    uIListview->InitListview(listviewGo, std::move(create), infinite);
}

IUIListview::ItemList& UIListview::AllItems() {
    return uIListview->AllItems();
}

std::shared_ptr<UIListviewItem> UIListview::AddItem(Engine::GameObject* itemObj,
                                                    const CreateItemClass& customCreate) {
    auto item = uIListview->AddItem(itemObj, customCreate);
    // Without this link an item's Select would neither cancel the previous selection nor record
    // the new one.
    if (item) item->listview = this;
    return item;
}

Engine::Vector2 UIListview::GetViewRealSize() {
    return uIListview->GetViewRealSize();
}

void UIListview::SetItemToCenter(std::int32_t index) {
    uIListview->SetItemToCenter(index);
}

void UIListview::SetCenter() {
    uIListview->SetCenter();
}

void UIListview::RePosition() {
    uIListview->RePosition();
}

void UIListview::RemoveAll() {
    // Runs while the implementation still has its items, so the selected one gets its OnCancel
    // before the list is emptied.
    if (nowSelectItem) nowSelectItem->Cancel();
    nowSelectItem = nullptr;
    uIListview->RemoveAll();
}

void UIListview::RemoveItem(UIListviewItem* item) {
    uIListview->RemoveItem(item);
}

void UIListview::RemoveItem(std::int32_t index) {
    uIListview->RemoveItem(index);
}

void UIListview::DisableScroll() {
    uIListview->DisableScroll();
}

void UIListview::ResetContent() {
    uIListview->ResetContent();
}

void UIListview::SetContentHeight(float height) {
    uIListview->SetContentHeight(height);
}

void UIListview::ResetContentPos2Zero() {
    uIListview->ResetContentPos2Zero();
}

void UIListview::SetViewPosition(float percent) {
    uIListview->SetViewPosition(percent);
}

// The old selection is cancelled before OnSelect and replaced after it, so during OnSelect the
// list still reports the previous item. Selecting the current item again runs OnCancel and then
// OnSelect on it. With an owner set, the item must be held by a shared_ptr, because
// shared_from_this depends on it.
void UIListviewItem::Select() {
    UIListview* owner = listview.get();
    if (owner && owner->nowSelectItem) owner->nowSelectItem->Cancel();
    OnSelect();
    if (owner) owner->nowSelectItem = shared_from_this();
}

// Runs the hook only; clearing nowSelectItem is left to the caller, as RemoveAll does.
void UIListviewItem::Cancel() {
    OnCancel();
}

} // namespace KX
