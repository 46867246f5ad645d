#pragma once
// A recycling list of equally sized entries: it counts data entries, keeps item objects only for the
// lines that can be in the view (plus one), and when the scroll view moves it hands the objects of
// lines that left the window to the lines that entered it, asking the game to fill each through
// `onUpdateItem`. A line is a row of a vertical list or a column of a horizontal one and holds
// `perLineNum` entries. At most `perLineNum` x `maxViewCount` item objects are ever made.
// Cell size plus spacing must be positive along both axes: the first `AddItem` with a template that
// gives a pitch of 0 or less raises an argument error.
#include <cstdint>
#include <deque>
#include <vector>

#include "framework/ui/IUIListview.h"
#include "framework/ui/ListviewInfo.h"
#include "framework/ui/UIListviewItem.h"
#include "platform/base/Export.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"

class KX_API UIListviewInfinite : public IUIListview {
public:
    explicit UIListviewInfinite(const KX::ListviewInfo& info) : listviewInfo(info) {}
    // Takes its scroll handler off the scroll view.
    ~UIListviewInfinite() override;
    UIListviewInfinite(const UIListviewInfinite&) = delete;
    UIListviewInfinite& operator=(const UIListviewInfinite&) = delete;

    Engine::Ref<Engine::RectTransform> rectTransform;
    KX::OnUpdateItem onUpdateItem;

    void InitListview(Engine::GameObject* listviewGo, KX::CreateItemClass create, bool infinite) override;
    ItemList& AllItems() override { return listItemUsing; }
    // Measures with the first template; the first `perLineNum` x `maxViewCount` entries get items,
    // later ones are only counted (none is returned).
    std::shared_ptr<KX::UIListviewItem> AddItem(Engine::GameObject* itemObj,
                                                const KX::CreateItemClass& customCreate) override;
    // Items follow at the next refresh; the content size changes at once.
    void SetDataCount(std::int32_t count);
    void SetContentSize(Engine::Vector2 size);
    Engine::Vector2 GetViewRealSize() override;
    void SetItemToCenter(std::int32_t index) override;
    void SetViewPosition(float percent) override;
    void RePosition() override { SetViewPosition(0.0f); }
    void RemoveAll() override;
    void InitItems(Engine::GameObject* go);
    void SetItemPostionForReUse(KX::UIListviewItem& temp);

    void RemoveItem(KX::UIListviewItem*) override {}
    void RemoveItem(std::int32_t) override {}
    void DisableScroll() override {}
    void ResetContent() override {}
    void ResetContentPos2Zero() override {}
    void SetCenter() override {}
    void SetContentHeight(float) override {}

    std::int32_t MaxViewCount() const noexcept { return maxViewCount; }
    std::int32_t PerLineNum() const noexcept { return perLineNum; }
    std::int32_t MaxReuseItemNum() const noexcept { return maxReuseItemNum; }
    std::int32_t NowReuseItemNum() const noexcept { return nowReuseItemNum; }
    std::int32_t NowDataCount() const noexcept { return nowDataCount; }
    std::int32_t CurScrollPerLineIndex() const noexcept { return curScrollPerLineIndex; }
    Engine::Vector2 CellSize() const noexcept { return cellSize; }

private:
    void CheckNum();
    void SetContentSize();
    void SetUpdateItemForInfinite(std::int32_t firstLine);
    std::int32_t GetCurScrollPerLineIndex() const;
    std::int32_t LastPage() const;
    std::int32_t LineCount() const;
    void OnValueChanged(Engine::Vector2 normalized);
    float PitchAlong() const;

    KX::ListviewInfo listviewInfo;
    Engine::Ref<Engine::ScrollRect> scroll;
    Engine::Ref<Engine::RectTransform> content;
    KX::CreateItemClass create;
    bool init = false;
    Engine::Vector2 cellSize;
    std::int32_t maxViewCount = 5;
    std::int32_t perLineNum = 2;
    std::int32_t maxReuseItemNum = 0;
    std::int32_t nowReuseItemNum = 0;
    Engine::Ref<Engine::GameObject> tempItemObj;
    std::int32_t nowDataCount = 0;
    std::int32_t curScrollPerLineIndex = -1;
    std::deque<std::shared_ptr<KX::UIListviewItem>> pools;
    ItemList listItemUsing;
    std::vector<std::int32_t> indexs;
};
