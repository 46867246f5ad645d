#include "framework/ui/UIListviewItem.h"

#include "framework/ui/UIContainer.h"
#include "platform/engine/core/GameObject.h"

// Select and Cancel are defined with the list view, whose selection they change.
namespace KX {

void UIListviewItem::Init(Engine::RectTransform* rect) {
    rectTrans = rect;
    container = rect->gameObject()->AddComponent<UIContainer>();
    container->Init();
    container->BindControl(*this);
}

} // namespace KX
