// List views: one frame of a 100,000-entry recycling list that brings a new line into view, against
// the same frame when the window does not change (the limit); and a normal list's AddItem of 1,000
// items, cloning included, against cloning the template 1,000 times alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/ui/UIComponents.h"
#include "framework/ui/UIListview.h"
#include "framework/ui/UIListviewInfinite.h"
#include "framework/ui/UINode.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/ScrollRect.h"

namespace {

using namespace Engine;

RectTransform* Rect(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

GameObject* MakeRect(const char* name, Transform* parent, Vector2 size) {
    auto* go = GameObject::Create<RectTransform>(name, parent);
    Rect(go)->SetAnchorMin({0, 1});
    Rect(go)->SetAnchorMax({0, 1});
    Rect(go)->SetPivot({0, 1});
    Rect(go)->SetSizeDelta(size);
    return go;
}

// A 400 x 300 list view on an overlay canvas and an inactive 180 x 90 template with an image and a
// badge node.
struct ListScreen {
    KX::UIListview* listview = nullptr;
    GameObject* cell = nullptr;

    explicit ListScreen(bool infinite) {
        Runtime::Reset();
        KX::UIComponents::Register();
        Screen::SetResolution(1920, 1080);
        auto* canvas = GameObject::Create<RectTransform>("Canvas");
        canvas->AddComponent<Canvas>();
        auto* go = MakeRect("List", canvas->transform(), {400, 300});
        go->AddComponent<Image>();
        auto* viewport = MakeRect("Viewport", go->transform(), {400, 300});
        auto* content = MakeRect("Content", viewport->transform(), {400, 0});
        auto* scroll = go->AddComponent<ScrollRect>();
        scroll->SetViewport(Rect(viewport));
        scroll->SetContent(Rect(content));
        scroll->SetHorizontal(false);
        scroll->SetInertia(false);
        listview = go->AddComponent<KX::UIListview>();
        listview->SetReference();
        listview->Init();
        listview->InitListview(
            go, [] { return std::make_shared<KX::UIListviewItem>(); }, infinite);
        cell = MakeRect("Cell", canvas->transform(), {180, 90});
        cell->SetActive(false);
        cell->AddComponent<Image>();
        GameObject::Create<RectTransform>("Badge", cell->transform())->AddComponent<KX::UINode>();
    }
};

// One frame after the content moved by `move` pixels, alternating down and back up, from the middle
// of the list: a line's pitch (100) brings a new line into view every frame, a pixel never does.
void ScrollFrame(benchmark::State& state, float move) {
    ListScreen screen(true);
    const auto entries = static_cast<int>(state.range(0));
    for (int i = 0; i < entries; ++i)
        screen.listview->AddItem(screen.cell);
    auto* list = static_cast<UIListviewInfinite*>(screen.listview->implementation());
    RectTransform* content = screen.listview->content.get();
    const float middle = static_cast<float>(entries / 4) * 100.0f + 50.0f;
    content->SetAnchoredPosition({0, middle});
    Runtime::Instance().Step(1.0f / 60.0f);
    const int firstLine = list->CurScrollPerLineIndex();
    float sign = 1.0f;
    for (auto _ : state) {
        content->SetAnchoredPosition({0, content->anchoredPosition().y + sign * move});
        sign = -sign;
        Runtime::Instance().Step(1.0f / 60.0f);
        benchmark::DoNotOptimize(list->CurScrollPerLineIndex());
    }
    if (move < 100.0f && list->CurScrollPerLineIndex() != firstLine) state.SkipWithError("the window moved");
    state.counters["objects"] = static_cast<double>(list->NowReuseItemNum());
    state.counters["entries"] = entries;
}

void BM_RecyclingFrameNewLine(benchmark::State& state) {
    ScrollFrame(state, 100.0f);
}
BENCHMARK(BM_RecyclingFrameNewLine)->Arg(1000)->Arg(100000);

void BM_RecyclingFrameSameWindow_Limit(benchmark::State& state) {
    ScrollFrame(state, 1.0f);
}
BENCHMARK(BM_RecyclingFrameSameWindow_Limit)->Arg(1000)->Arg(100000);

constexpr int kItems = 1000;

void BM_NormalAddItem1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ListScreen screen(false);
        state.ResumeTiming();
        for (int i = 0; i < kItems; ++i)
            benchmark::DoNotOptimize(screen.listview->AddItem(screen.cell));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_NormalAddItem1000)->Unit(benchmark::kMillisecond);

void BM_Instantiate1000_Baseline(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ListScreen screen(false);
        state.ResumeTiming();
        for (int i = 0; i < kItems; ++i)
            benchmark::DoNotOptimize(Object::Instantiate(screen.cell));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Instantiate1000_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
