#include "framework/ui/UIListviewItem.h"

#include "framework/ui/UIContainer.h"
#include "framework/ui/UIListview.h"
#include "platform/engine/core/GameObject.h"

namespace KX {

void UIListviewItem::Init(Engine::RectTransform* rect) {
    rectTrans = rect;
    container = rect->gameObject()->AddComponent<UIContainer>();
    container->Init();
    container->BindControl(*this);
}

void UIListviewItem::Select() {
    UIListview* owner = listview.get();
    if (owner && owner->nowSelectItem) owner->nowSelectItem->Cancel();
    OnSelect();
    if (owner) owner->nowSelectItem = shared_from_this();
}

void UIListviewItem::Cancel() {
    OnCancel();
}

} // namespace KX
