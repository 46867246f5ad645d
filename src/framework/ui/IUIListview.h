#pragma once
// What a list view implementation offers the `UIListview` facade, which forwards to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Vector2.h"

namespace KX {
class UIListviewItem;
// Makes the controller of a new item object.
using CreateItemClass = std::function<std::shared_ptr<UIListviewItem>()>;
// Fills an item with the data entry `dataIndex` (recycling lists).
using OnUpdateItem = std::function<void(UIListviewItem* go, std::int32_t dataIndex)>;
} // namespace KX

class KX_API IUIListview {
public:
    using ItemList = std::vector<std::shared_ptr<KX::UIListviewItem>>;

    virtual ~IUIListview() = default;

    virtual void InitListview(Engine::GameObject* listviewGo, KX::CreateItemClass create, bool infinite) = 0;
    virtual ItemList& AllItems() = 0;
    virtual std::shared_ptr<KX::UIListviewItem> AddItem(Engine::GameObject* itemObj,
                                                        const KX::CreateItemClass& customCreate) = 0;
    virtual Engine::Vector2 GetViewRealSize() = 0;
    virtual void SetItemToCenter(std::int32_t index) = 0;
    virtual void SetCenter() = 0;
    virtual void RePosition() = 0;
    virtual void RemoveAll() = 0;
    virtual void RemoveItem(KX::UIListviewItem* item) = 0;
    virtual void RemoveItem(std::int32_t index) = 0;
    virtual void DisableScroll() = 0;
    virtual void ResetContent() = 0;
    virtual void SetContentHeight(float height) = 0;
    virtual void ResetContentPos2Zero() = 0;
    virtual void SetViewPosition(float percent) = 0;
};
