/*
 * Keeps a scrolling list filled from a small set of item objects that move between a pool and the
 * list in use. Scroll events reach `OnValueChanged`, which picks a first line;
 * `SetUpdateItemForInfinite` then frees the items outside that window and fills the entries that
 * lack one. `nowDataCount` drives the content size and the last page, whether or not an entry has
 * an object. `InitListview` has to run before the first `AddItem`, which measures the template;
 * until then the reuse cap is 0.
 */
#include "framework/ui/UIListviewInfinite.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/internal/ListviewTemplates.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"

using KX::ListviewArrangement;
using KX::UIListviewItem;

UIListviewInfinite::~UIListviewInfinite() {
    // The handler holds a bare `this`, so it has to go before the list does; `scroll` is empty
    // when `InitListview` never ran.
    if (auto* view = scroll.get())
        view->onValueChanged.RemoveListener({this, &UIListviewInfinite::OnValueChanged});
}

void UIListviewInfinite::InitListview(Engine::GameObject* listviewGo, KX::CreateItemClass maker, bool) {
    create = std::move(maker);
    scroll = listviewGo->GetComponent<Engine::ScrollRect>();
    scroll->onValueChanged.AddListener({this, &UIListviewInfinite::OnValueChanged});
    content = dynamic_cast<Engine::RectTransform*>(listviewGo->transform()->Find("Viewport/Content"));
    KX::ListviewTemplates::AnchorTopLeft(*content);
    rectTransform = dynamic_cast<Engine::RectTransform*>(listviewGo->transform());
}

void UIListviewInfinite::InitItems(Engine::GameObject* go) {
    if (go->activeSelf()) go->SetActive(false);
    const Engine::Rect r = static_cast<Engine::RectTransform*>(go->transform())->rect();
    cellSize = {r.width, r.height};
    const Engine::Vector2 view = rectTransform->sizeDelta();
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    const float pitchX = cellSize.x + spacing.x;
    const float pitchY = cellSize.y + spacing.y;
    // The negated test refuses a NaN pitch too. The throw leaves `init` false in `AddItem`, so the
    // next call measures again.
    if (!(pitchX > 0.0f) || !(pitchY > 0.0f))
        throw Base::ArgumentException(
            "UIListviewInfinite: cell size plus spacing must be positive on both axes");
    if (listviewInfo.arrangement == ListviewArrangement::Vertical) {
        // The extra line covers a view that cuts through a line at both ends. With a view 400 wide
        // and 500 high and a pitch of 110 both ways, ceil(4.55) + 1 gives 6 lines, floor(3.64)
        // gives 3 per line, and the cap becomes 18 items.
        maxViewCount = static_cast<std::int32_t>(std::ceil(view.y / pitchY)) + 1;
        perLineNum = pitchX > view.x ? 1 : static_cast<std::int32_t>(std::floor(view.x / pitchX));
    } else if (listviewInfo.arrangement == ListviewArrangement::Horizontal) {
        maxViewCount = static_cast<std::int32_t>(std::ceil(view.x / pitchX)) + 1;
        perLineNum = pitchY > view.y ? 1 : static_cast<std::int32_t>(std::floor(view.y / pitchY));
    }
    tempItemObj = go;
    maxReuseItemNum = perLineNum * maxViewCount;
}

// Makes at most one item per call until the cap is reached, even when the pool already holds some,
// and puts it at the back of the pool.
void UIListviewInfinite::CheckNum() {
    if (nowReuseItemNum >= maxReuseItemNum) return;
    ++nowReuseItemNum;
    Engine::GameObject* clone = Engine::Object::Instantiate(tempItemObj.get());
    std::shared_ptr<UIListviewItem> item = create();
    clone->SetName(KX::ListviewTemplates::PoolName(clone->name()));
    auto* rect = static_cast<Engine::RectTransform*>(clone->transform());
    KX::ListviewTemplates::AnchorTopLeft(*rect);
    rect->SetParent(content.get(), false);
    tempItemObj->SetActive(false);
    item->Init(rect);
    item->OnInit();
    KX::ListviewTemplates::AnchorTopLeft(*rect);
    pools.push_back(std::move(item));
}

void UIListviewInfinite::SetItemPostionForReUse(UIListviewItem& temp) {
    const std::int32_t i = temp.Index();
    const auto line =
        static_cast<std::int32_t>(std::floor(static_cast<float>(i) / static_cast<float>(perLineNum)));
    const std::int32_t slot = i % perLineNum;
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    Engine::Vector3 position = Engine::Vector3::zero();
    if (listviewInfo.arrangement == ListviewArrangement::Vertical)
        position = {static_cast<float>(slot) * (cellSize.x + spacing.x) + 1.0f,
                    -static_cast<float>(line) * (cellSize.y + spacing.y) - 2.0f, 0.0f};
    else if (listviewInfo.arrangement == ListviewArrangement::Horizontal)
        position = {static_cast<float>(line) * (cellSize.x + spacing.x) + 1.0f,
                    -2.0f - static_cast<float>(slot) * (cellSize.y + spacing.y), 0.0f};
    temp.rectTrans->SetAnchoredPosition3D(position);
}

// Rounds up so that a part-filled last line counts: 10 entries at 3 per line make 4 lines.
std::int32_t UIListviewInfinite::LineCount() const {
    return static_cast<std::int32_t>(
        std::ceil(static_cast<float>(nowDataCount) / static_cast<float>(perLineNum)));
}

void UIListviewInfinite::SetContentSize(Engine::Vector2 size) {
    content->SetSizeDelta(size);
}

void UIListviewInfinite::SetContentSize() {
    const auto lines = static_cast<float>(LineCount());
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    const Engine::Vector2 view = GetViewRealSize();
    content->SetSizeDelta({content->sizeDelta().x, lines * (cellSize.y + spacing.y)});
    if (listviewInfo.arrangement == ListviewArrangement::Vertical)
        content->SetSizeDelta({view.x, cellSize.y * lines + spacing.y * (lines - 1.0f)});
    else if (listviewInfo.arrangement == ListviewArrangement::Horizontal)
        content->SetSizeDelta({cellSize.x * lines + spacing.x * (lines - 1.0f), view.y});
}

// Only the first template is kept, and items come from the maker given to `InitListview`, not from
// the second argument. Once the cap is reached and every item is in use, the entry is still
// counted but the result is null.
std::shared_ptr<UIListviewItem> UIListviewInfinite::AddItem(Engine::GameObject* itemObj,
                                                            const KX::CreateItemClass&) {
    if (!init) {
        InitItems(itemObj);
        init = true;
    }
    CheckNum();
    std::shared_ptr<UIListviewItem> item;
    if (!pools.empty()) {
        item = pools.front();
        pools.pop_front();
        listItemUsing.push_back(item);
        item->SetIndex(nowDataCount);
        if (onUpdateItem) onUpdateItem(item.get(), nowDataCount);
        SetItemPostionForReUse(*item);
        item->OnAdd();
        item->rectTrans->gameObject()->SetActive(true);
    }
    ++nowDataCount;
    SetContentSize();
    return item;
}

void UIListviewInfinite::SetDataCount(std::int32_t count) {
    if (count == nowDataCount) return;
    nowDataCount = count;
    SetContentSize();
}

Engine::Vector2 UIListviewInfinite::GetViewRealSize() {
    const Engine::Rect r = rectTransform->rect();
    return {r.width, r.height};
}

void UIListviewInfinite::SetUpdateItemForInfinite(std::int32_t firstLine) {
    if (firstLine < 0) return;
    curScrollPerLineIndex = firstLine;
    const std::int32_t lo = firstLine * perLineNum;
    const std::int32_t hi = (firstLine + maxViewCount) * perLineNum;
    // Walks backwards so that an erase does not shift entries still to be visited; the copied
    // pointer keeps the item alive between the erase and the push.
    for (std::size_t i = listItemUsing.size(); i-- > 0;) {
        const auto item = listItemUsing[i];
        if (item->Index() >= lo && item->Index() < hi) continue;
        item->SetIndex(-1);
        listItemUsing.erase(listItemUsing.begin() + static_cast<std::ptrdiff_t>(i));
        pools.push_back(item);
        item->rectTrans->gameObject()->SetActive(false);
    }
    // Entries that stay in the window keep their item and are not filled again. One snapshot is
    // enough, since the loop below meets each index once.
    indexs.clear();
    for (const auto& item : listItemUsing)
        indexs.push_back(item->Index());
    for (std::int32_t d = lo; d < hi; ++d) {
        if (d >= nowDataCount || std::find(indexs.begin(), indexs.end(), d) != indexs.end()) continue;
        CheckNum();
        if (pools.empty()) continue;
        auto item = pools.front();
        pools.pop_front();
        listItemUsing.push_back(item);
        item->SetIndex(d);
        if (onUpdateItem) onUpdateItem(item.get(), d);
        SetItemPostionForReUse(*item);
        item->rectTrans->gameObject()->SetActive(true);
        SetContentSize();
    }
}

float UIListviewInfinite::PitchAlong() const {
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    return listviewInfo.arrangement == ListviewArrangement::Horizontal ? cellSize.x + spacing.x
                                                                       : cellSize.y + spacing.y;
}

std::int32_t UIListviewInfinite::GetCurScrollPerLineIndex() const {
    const Engine::Vector2 at = content->anchoredPosition();
    if (listviewInfo.arrangement == ListviewArrangement::Vertical)
        return static_cast<std::int32_t>(std::floor(std::abs(at.y) / PitchAlong()));
    if (listviewInfo.arrangement == ListviewArrangement::Horizontal)
        return static_cast<std::int32_t>(std::floor(std::abs(at.x) / PitchAlong()));
    return 0;
}

std::int32_t UIListviewInfinite::LastPage() const {
    return LineCount() - maxViewCount;
}

// The normalized value only tells the two ends from the middle; in the middle the line is read
// from the content's position, so callers in this class move the content first. Vertically 1 is
// the top and 0 the bottom; horizontally 0 is the left end.
void UIListviewInfinite::OnValueChanged(Engine::Vector2 normalized) {
    if (listviewInfo.arrangement != ListviewArrangement::Horizontal) {
        if (normalized.y >= 1.0f)
            SetUpdateItemForInfinite(0);
        else if (normalized.y <= 0.0f)
            SetUpdateItemForInfinite(LastPage());
        else
            SetUpdateItemForInfinite(GetCurScrollPerLineIndex());
    } else {
        if (normalized.x <= 0.0f)
            SetUpdateItemForInfinite(0);
        else if (normalized.x <= 1.0f)
            SetUpdateItemForInfinite(GetCurScrollPerLineIndex());
        else
            SetUpdateItemForInfinite(LastPage());
    }
}

void UIListviewInfinite::SetViewPosition(float percent) {
    // Keeps `p` off both ends because `percent` counts from the start while the normalized y
    // counts from the bottom: a plain 0 would select the last page with the content at the top.
    const float p = percent <= 0.0f ? 0.000001f : percent >= 1.0f ? 0.99999f : percent;
    const Engine::Vector2 at = content->anchoredPosition();
    const Engine::Vector2 view = rectTransform->sizeDelta();
    if (listviewInfo.arrangement == ListviewArrangement::Vertical) {
        const float a = p * (content->rect().height - view.y) - 1.0f;
        content->SetAnchoredPosition({at.x, a > 0.0f ? a : 0.01f});
        OnValueChanged({0.0f, p});
    } else if (listviewInfo.arrangement == ListviewArrangement::Horizontal) {
        const float a = p * (content->rect().width - view.x) - 1.0f;
        content->SetAnchoredPosition({a < 0.0f ? 0.01f : -a, at.y});
        OnValueChanged({p, 0.0f});
    }
}

void UIListviewInfinite::SetItemToCenter(std::int32_t index) {
    if (index < 0 || index >= nowDataCount) return;
    const auto line =
        static_cast<float>(std::floor(static_cast<float>(index) / static_cast<float>(perLineNum)));
    const Engine::Vector2 spacing = listviewInfo.spacingSize;
    const Engine::Vector2 view = GetViewRealSize();
    const Engine::Vector2 at = content->anchoredPosition();
    if (listviewInfo.arrangement == ListviewArrangement::Horizontal) {
        const float c = cellSize.x;
        const float s = spacing.x;
        const float a = line * (c + s) - c * 0.5f - s - view.x * 0.5f;
        content->SetAnchoredPosition({-a, at.y});
        OnValueChanged({std::abs(a) / content->rect().width, 0.0f});
    } else if (listviewInfo.arrangement == ListviewArrangement::Vertical) {
        // The line's centre at the view's centre, held inside the scrollable range so the window
        // stays the one on screen.
        const float hidden = std::max(0.0f, content->rect().height - view.y);
        const float centre = line * (cellSize.y + spacing.y) + 2.0f + cellSize.y * 0.5f;
        const float y = std::clamp(centre - view.y * 0.5f, 0.0f, hidden);
        content->SetAnchoredPosition({at.x, y});
        OnValueChanged({0.0f, hidden > 0.0f ? 1.0f - y / hidden : 1.0f});
    }
}

void UIListviewInfinite::RemoveAll() {
    content->SetSizeDelta(Engine::Vector2::zero());
    if (nowDataCount != 0) {
        nowDataCount = 0;
        SetContentSize();
    }
    // Items return to the pool and `nowReuseItemNum` stays, so a refilled list reuses them and the
    // cap still holds.
    while (!listItemUsing.empty()) {
        auto item = listItemUsing.back();
        item->OnRemove();
        listItemUsing.pop_back();
        pools.push_back(item);
        item->rectTrans->gameObject()->SetActive(false);
    }
}
