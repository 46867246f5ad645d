/*
 * Lays out items one after another and pools the removed ones. `AddItem` takes an item from the
 * pool of its template's name or clones one, places it against the last item of `listItems`, and
 * only then appends it. `maxPosNum` carries the far edge of the placed items from one placement to
 * the next and sets the content size. `RePosition` replays the placement over the whole list.
 * `InitListview` has to run before items are added.
 */
#include "framework/ui/UIListviewNormal.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/internal/ListviewTemplates.h"
#include "platform/engine/core/GameObject.h"

using KX::ListviewArrangement;
using KX::UIListviewItem;

void UIListviewNormal::InitListview(Engine::GameObject* listviewGo, KX::CreateItemClass maker, bool) {
    create = std::move(maker);
    scroll = listviewGo->GetComponent<Engine::ScrollRect>();
    content = dynamic_cast<Engine::RectTransform*>(listviewGo->transform()->Find("Viewport/Content"));
    rectTransform = dynamic_cast<Engine::RectTransform*>(listviewGo->transform());
    if (listviewInfo.arrangement != ListviewArrangement::Vertical &&
        listviewInfo.arrangement != ListviewArrangement::Horizontal)
        return;
    KX::ListviewTemplates::AnchorTopLeft(*content);
    content->SetOffsetMin(Engine::Vector2::zero());
    content->SetOffsetMax(Engine::Vector2::zero());
    content->SetAnchoredPosition3D(Engine::Vector3::zero());
    const Engine::Vector2 delta = rectTransform->sizeDelta();
    contentLength = listviewInfo.arrangement == ListviewArrangement::Vertical ? delta.x : delta.y;
}

// Templates with the same name share one pool. A pooled item keeps the class it was made with, so
// `customCreate` counts only when a clone is made.
std::shared_ptr<UIListviewItem> UIListviewNormal::GetItem(Engine::GameObject* itemObj,
                                                          const KX::CreateItemClass& customCreate) {
    const std::string key = KX::ListviewTemplates::PoolName(itemObj->name());
    if (auto pool = dicPools.find(key); pool != dicPools.end() && !pool->second.empty()) {
        auto item = pool->second.front();
        pool->second.pop_front();
        return item;
    }
    Engine::GameObject* clone = Engine::Object::Instantiate(itemObj);
    std::shared_ptr<UIListviewItem> item = customCreate ? customCreate()
                                           : create     ? create()
                                                        : std::make_shared<UIListviewItem>();
    clone->SetName(KX::ListviewTemplates::PoolName(clone->name()));
    item->Init(static_cast<Engine::RectTransform*>(clone->transform()));
    item->OnInit();
    return item;
}

std::shared_ptr<UIListviewItem> UIListviewNormal::AddItem(Engine::GameObject* itemObj,
                                                          const KX::CreateItemClass& customCreate) {
    auto item = GetItem(itemObj, customCreate);
    Engine::RectTransform* rect = item->rectTrans.get();
    rect->gameObject()->SetActive(true);
    rect->SetParent(content.get(), false);
    item->SetIndex(static_cast<std::int32_t>(listItems.size()));
    rect->SetSiblingIndex(listItems.size());
    KX::ListviewTemplates::AnchorTopLeft(*rect);
    // Has to come before the append: `Place` measures from the last item in `listItems`, which
    // would otherwise be this one.
    Place(*item);
    listItems.push_back(item);
    item->OnAdd();
    return item;
}

void UIListviewNormal::Place(UIListviewItem& item) {
    const Engine::RectTransform* last = listItems.empty() ? nullptr : listItems.back()->rectTrans.get();
    if (listviewInfo.arrangement == ListviewArrangement::Vertical)
        PlaceVertical(*item.rectTrans, last);
    else if (listviewInfo.arrangement == ListviewArrangement::Horizontal)
        PlaceHorizontal(*item.rectTrans, last);
}

// Fills a row from the left and wraps unless more width is left than the item needs, so an exact
// fit wraps too. With a length of 300, spacing 10 and items of 90 x 50, three sit at x 0, 100 and
// 200; the fourth finds 0 left and goes to (0, -60). `maxPosNum` is negative here and moves from
// -50 to -110.
void UIListviewNormal::PlaceVertical(Engine::RectTransform& rect, const Engine::RectTransform* last) {
    const Engine::Vector2 view = GetViewRealSize();
    const float w = rect.rect().width;
    const float h = rect.rect().height;
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    if (!last) {
        rect.SetAnchoredPosition(Engine::Vector2::zero());
        maxPosNum = -h;
        content->SetSizeDelta({view.x, std::max(h, view.y)});
        return;
    }
    const Engine::Vector2 at = last->anchoredPosition();
    const float lastRight = at.x + last->rect().width + spacing.x;
    Engine::Vector2 position;
    if (w < contentLength - lastRight) {
        position = {lastRight, at.y};
    } else {
        // A taller item earlier in the row decides where the next row starts: after heights 80 and
        // 50 with spacing 10, `under` is -60 but `maxPosNum` is -80, so the row begins at -90.
        const float under = at.y - last->rect().height - spacing.y;
        position = {0.0f, under < maxPosNum ? under : maxPosNum - spacing.y};
    }
    rect.SetAnchoredPosition(position);
    maxPosNum = std::min(maxPosNum, position.y - h);
    content->SetSizeDelta({view.x, std::max(view.y, -maxPosNum)});
}

// The same flow turned sideways: items stack downwards until the height runs out, then a new
// column starts to the right of the widest item so far. `maxPosNum` is positive here.
void UIListviewNormal::PlaceHorizontal(Engine::RectTransform& rect, const Engine::RectTransform* last) {
    const Engine::Vector2 view = GetViewRealSize();
    const float w = rect.rect().width;
    const float h = rect.rect().height;
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    if (!last) {
        rect.SetAnchoredPosition(Engine::Vector2::zero());
        maxPosNum = w;
        content->SetSizeDelta({std::max(w, view.x), view.y});
        return;
    }
    const Engine::Vector2 at = last->anchoredPosition();
    const float lastBottom = std::abs(at.y) + last->rect().height + spacing.y;
    Engine::Vector2 position;
    if (h < contentLength - lastBottom) {
        position = {at.x, at.y - last->rect().height - spacing.y};
    } else {
        const float beside = at.x + last->rect().width + spacing.x;
        position = {beside < maxPosNum ? maxPosNum + spacing.x : beside, 0.0f};
    }
    rect.SetAnchoredPosition(position);
    maxPosNum = std::max(maxPosNum, position.x + w);
    content->SetSizeDelta({std::max(maxPosNum, view.x), view.y});
}

Engine::Vector2 UIListviewNormal::GetViewRealSize() {
    const Engine::Rect r = rectTransform->rect();
    return {r.width, r.height};
}

void UIListviewNormal::SetContentY(float y) {
    content->SetAnchoredPosition({content->anchoredPosition().x, y});
}

void UIListviewNormal::SetContentX(float x) {
    content->SetAnchoredPosition({x, content->anchoredPosition().y});
}

// Moves the content so that the item's middle meets the view's. In a vertical view of 400, an item
// 100 high at y -500 gives `a` = 150 and a content y of 350, which leaves 150 above and below it.
void UIListviewNormal::SetItemToCenter(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(listItems.size())) return;
    const Engine::RectTransform& rect = *listItems[static_cast<std::size_t>(index)]->rectTrans;
    const Engine::Vector2 position = rect.anchoredPosition();
    const Engine::Vector2 size = rectTransform->sizeDelta();
    if (listviewInfo.arrangement == ListviewArrangement::Vertical) {
        const float a = size.y * 0.5f - rect.rect().height * 0.5f;
        // An item in the upper half of the view is already in sight.
        if (std::abs(position.y) < a) return;
        SetContentY(std::abs(position.y) - a);
    } else if (listviewInfo.arrangement == ListviewArrangement::Horizontal) {
        SetContentX(size.x * 0.5f - rect.rect().width * 0.5f - std::abs(position.x));
    }
}

// `maxPosNum` is the extent in use, so items 200 wide in a view of 400 start at 100. It is
// negative in a vertical list, which gives -200 + 100 = -100, a shift downwards.
void UIListviewNormal::SetCenter() {
    const Engine::Vector2 size = rectTransform->sizeDelta();
    if (listviewInfo.arrangement == ListviewArrangement::Horizontal)
        SetContentX(size.x * 0.5f - maxPosNum * 0.5f);
    else if (listviewInfo.arrangement == ListviewArrangement::Vertical)
        SetContentY(-size.y * 0.5f - maxPosNum * 0.5f);
}

void UIListviewNormal::RePosition() {
    // The list is emptied and rebuilt because `Place` looks at its last element; the first item
    // then finds none and restarts `maxPosNum`. With no items nothing is placed and the content
    // size stays.
    listTemp = listItems;
    listItems.clear();
    for (const auto& item : listTemp) {
        Place(*item);
        listItems.push_back(item);
    }
    listTemp.clear();
}

void UIListviewNormal::FreeItem(const std::shared_ptr<UIListviewItem>& item) {
    Engine::GameObject* go = item->rectTrans->gameObject();
    // The key comes from the object's current name, so an item renamed by game code lands in
    // another pool.
    dicPools[KX::ListviewTemplates::PoolName(go->name())].push_back(item);
    item->OnRemove();
    go->SetActive(false);
    std::erase(listItems, item);
}

void UIListviewNormal::RemoveItem(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(listItems.size())) return;
    const auto item = listItems[static_cast<std::size_t>(index)];
    FreeItem(item);
    // Later items have moved up one place in the list, so their indexes follow.
    for (std::size_t i = static_cast<std::size_t>(index); i < listItems.size(); ++i)
        listItems[i]->SetIndex(static_cast<std::int32_t>(i));
}

void UIListviewNormal::RemoveItem(UIListviewItem* item) {
    RemoveItem(item->Index());
}

void UIListviewNormal::RemoveAll() {
    // Passes a copy, because `FreeItem` erases the element that a reference into `listItems` would
    // point at.
    while (!listItems.empty())
        FreeItem(std::shared_ptr<UIListviewItem>(listItems.back()));
}

void UIListviewNormal::DisableScroll() {
    scroll->SetHorizontal(false);
    scroll->SetVertical(false);
}

void UIListviewNormal::ResetContent() {
    content->SetAnchoredPosition(Engine::Vector2::zero());
}

void UIListviewNormal::SetContentHeight(float height) {
    content->SetSizeDelta({GetViewRealSize().x, height});
}

void UIListviewNormal::ResetContentPos2Zero() {
    // Scrolling momentum could otherwise carry the content on after the reset.
    scroll->StopMovement();
    content->SetOffsetMax(Engine::Vector2::zero());
    content->SetOffsetMin(Engine::Vector2::zero());
}

void UIListviewNormal::SetViewPosition(float percent) {
    const float p = percent <= 0.0f ? 0.000001f : percent >= 1.0f ? 0.99999f : percent;
    const float t = p * content->rect().height;
    const float viewHeight = rectTransform->sizeDelta().y;
    // Brings the point at `percent` of the content to the view's lower edge, less 1: content 1000
    // high in a view of 400 gives 99 at 0.5, and anything up to 0.4 stays at the top.
    const float y = t > viewHeight ? t - viewHeight - 1.0f : 0.0f;
    SetContentY(y > 0.0f ? y : 0.01f);
}
