#pragma once
// A list with one item object per entry, laid out as a flowing grid: along the list's direction,
// wrapping to a new row (vertical) or column (horizontal) when the next item does not fit across.
// Item objects are cloned from the template passed to `AddItem` and pooled by template name (without
// "(Clone)"); a pooled item comes back as it was, without `Init` or `OnInit`. Removing an item leaves
// a gap until `RePosition`.
#include <deque>
#include <string>
#include <unordered_map>

#include "framework/ui/IUIListview.h"
#include "framework/ui/ListviewInfo.h"
#include "framework/ui/UIListviewItem.h"
#include "platform/base/Export.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"

class KX_API UIListviewNormal : public IUIListview {
public:
    explicit UIListviewNormal(const KX::ListviewInfo& info) : listviewInfo(info) {}

    void InitListview(Engine::GameObject* listviewGo, KX::CreateItemClass create, bool infinite) override;
    ItemList& AllItems() override { return listItems; }
    std::shared_ptr<KX::UIListviewItem> AddItem(Engine::GameObject* itemObj,
                                                const KX::CreateItemClass& customCreate) override;
    Engine::Vector2 GetViewRealSize() override;
    void SetItemToCenter(std::int32_t index) override;
    void SetCenter() override;
    void RePosition() override;
    void RemoveAll() override;
    void RemoveItem(KX::UIListviewItem* item) override;
    void RemoveItem(std::int32_t index) override;
    void DisableScroll() override;
    void ResetContent() override;
    void SetContentHeight(float height) override;
    void ResetContentPos2Zero() override;
    void SetViewPosition(float percent) override;

    // Lowest bottom edge (vertical) or rightmost right edge (horizontal) of the items placed.
    float MaxPosNum() const noexcept { return maxPosNum; }
    float ContentLength() const noexcept { return contentLength; }

private:
    std::shared_ptr<KX::UIListviewItem> GetItem(Engine::GameObject* itemObj,
                                                const KX::CreateItemClass& customCreate);
    void FreeItem(const std::shared_ptr<KX::UIListviewItem>& item);
    // Places `item` after the current last item of `listItems`.
    void Place(KX::UIListviewItem& item);
    void PlaceVertical(Engine::RectTransform& rect, const Engine::RectTransform* last);
    void PlaceHorizontal(Engine::RectTransform& rect, const Engine::RectTransform* last);
    void SetContentY(float y);
    void SetContentX(float x);

    KX::ListviewInfo listviewInfo;
    Engine::Ref<Engine::ScrollRect> scroll;
    Engine::Ref<Engine::RectTransform> rectTransform;
    Engine::Ref<Engine::RectTransform> content;
    KX::CreateItemClass create;
    std::unordered_map<std::string, std::deque<std::shared_ptr<KX::UIListviewItem>>> dicPools;
    ItemList listItems;
    ItemList listTemp;
    float maxPosNum = 0.0f;
    float contentLength = 0.0f;
};
