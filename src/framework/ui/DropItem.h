#pragma once
// A drop target: hands the dragged object's `DragItem` (none when it has none) to the game.
#include <functional>

#include "framework/ui/DragItem.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/ui/EventHandlers.h"

namespace KX {

class KX_API DropItem : public Engine::Behaviour, public Engine::IDropHandler {
public:
    using OnDropEvent = std::function<void(DragItem* dragItem)>;

    // Without it a drop logs the warning "拖拽结束事件为null".
    OnDropEvent DropEvent;

    void OnDrop(Engine::PointerEventData& eventData) override;
};

} // namespace KX
