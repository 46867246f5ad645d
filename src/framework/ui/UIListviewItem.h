#pragma once
// The controller of one list entry: a plain object the game subclasses. The list makes it for a cloned
// item object, binds the object's controls to it through a container of its own, and calls its hooks.
// A subclass with marked fields overrides `BindUIControls` to bind its own table.
#include <cstdint>
#include <memory>

#include "framework/ui/UIBindTable.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

class UIContainer;
class UIListview;

class KX_API UIListviewItem : public UIBindable, public std::enable_shared_from_this<UIListviewItem> {
public:
    // The list view that handed the item out, or none.
    Engine::Ref<UIListview> listview;
    Engine::Ref<Engine::RectTransform> rectTrans;
    Engine::Ref<UIContainer> container;

    std::int32_t Index() const noexcept { return index; }
    void SetIndex(std::int32_t value) noexcept { index = value; }

    // Keeps the rectangle, adds a container to its object, initialises it and binds the marked fields.
    void Init(Engine::RectTransform* rect);

    virtual void OnInit() {}
    virtual void OnAdd() {}
    virtual void OnRemove() {}
    virtual void OnSelect() {}
    virtual void OnCancel() {}
    // Cancels the list view's selected item (this one too), selects this one and makes it the selection.
    virtual void Select();
    // Calls `OnCancel`; the list view's selection stays.
    virtual void Cancel();

    void BindUIControls(UIContainer&) override {}

protected:
    // Position in a normal list, data index in a recycling list; -1 until placed.
    std::int32_t index = -1;
};

} // namespace KX
