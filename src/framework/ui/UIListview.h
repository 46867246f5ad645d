#pragma once
// The list control, on an object with a scroll view whose child "Viewport/Content" scrolls. A facade:
// `InitListview` makes the implementation (a normal list, or a recycling one) and every list
// operation is forwarded to it. Order of use: `SetReference` and `Init` (by the container), then
// `InitListview`, then `AddItem` with a template object as often as needed, `RemoveAll` to start over.
#include <cstdint>
#include <memory>

#include "framework/ui/IUIListview.h"
#include "framework/ui/ListviewInfo.h"
#include "framework/ui/UIControl.h"
#include "framework/ui/UIListviewItem.h"
#include "platform/base/Export.h"
#include "platform/engine/ui/ScrollRect.h"

namespace KX {

class KX_API UIListview : public UIControl {
public:
    using Arrangement = ListviewArrangement;
    using CreateItemClass = KX::CreateItemClass;
    using OnUpdateItem = KX::OnUpdateItem;

    Engine::Ref<Engine::RectTransform> content;
    Engine::Ref<Engine::ScrollRect> scroll;
    ListviewInfo listviewInfo;
    std::shared_ptr<UIListviewItem> nowSelectItem;
    // Copied by a recycling list when it is made.
    OnUpdateItem onUpdateItem;

    // Gives the object its own canvas and hit tester when it has none, then finds the scroll view and
    // the content.
    void Init() override;

    // A recycling list when `infinite`, else a normal list; replaces an earlier implementation.
    virtual void InitListview(Engine::GameObject* listviewGo, CreateItemClass create, bool infinite = false);
    virtual IUIListview::ItemList& AllItems();
    // The item, handed out by this control, or none.
    virtual std::shared_ptr<UIListviewItem> AddItem(Engine::GameObject* itemObj,
                                                    const CreateItemClass& customCreate = {});
    virtual Engine::Vector2 GetViewRealSize();
    virtual void SetItemToCenter(std::int32_t index);
    virtual void SetCenter();
    virtual void RePosition();
    // Cancels and clears the selection first.
    virtual void RemoveAll();
    virtual void RemoveItem(UIListviewItem* item);
    virtual void RemoveItem(std::int32_t index);
    virtual void DisableScroll();
    virtual void ResetContent();
    virtual void SetContentHeight(float height);
    virtual void ResetContentPos2Zero();
    virtual void SetViewPosition(float percent);

    // The implementation made by `InitListview`, or none.
    IUIListview* implementation() const noexcept { return uIListview.get(); }

private:
    std::unique_ptr<IUIListview> uIListview;
};

} // namespace KX
