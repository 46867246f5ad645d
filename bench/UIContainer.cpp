// The container's indexing and lookup over a large screen, pointer hit tests over many graphics, and
// an idle frame of such a screen; each against a plain baseline in the same run.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ui/UIContainer.h"
#include "framework/ui/UILabel.h"
#include "framework/ui/UINode.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/ComponentCast.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"
#include "support/BenchRatios.h"

namespace {
// Raised by the replaced operator new below and read by BM_IdleFrame. Atomic, because any thread
// may allocate.
std::atomic<long long> gAllocations{0};
} // namespace

// Replaces the global operator new for the whole program, so allocations inside the engine are
// counted too. A size of 0 becomes 1, because malloc(0) may return null and that would be taken
// for running out of memory.
[[gnu::noinline]] void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Has to be replaced along with operator new, since the memory now comes from malloc.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace Engine;

// 50 panels of one node and 99 items each make 5,000; the node on the root itself is not counted.
constexpr int kControls = 5000;
constexpr int kGraphics = 1000;

// An unchecked cast, valid only for objects created with a RectTransform.
RectTransform* Rect(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

// A screen of 50 panels with 99 controls each (labels and nodes) below a container: 5,000 controls.
struct BigScreen {
    GameObject* root = nullptr;
    KX::UIContainer* container = nullptr;
    std::vector<std::string> names;

    // Pass false to leave the container without its index, as the benchmark that times Init needs.
    explicit BigScreen(bool init = true) {
        root = GameObject::Create<RectTransform>("Screen");
        container = root->AddComponent<KX::UIContainer>();
        root->AddComponent<KX::UINode>();
        names.push_back("Screen");
        for (int panel = 0; panel < 50; ++panel) {
            auto* group = GameObject::Create<RectTransform>(fmt::format("Panel{}", panel), root->transform());
            group->AddComponent<KX::UINode>();
            names.push_back(group->name());
            for (int i = 0; i < 99; ++i) {
                // Numbers stay unique across panels because i stays below 100: item 7 of panel 3
                // is Item307. The lookups by name depend on this.
                auto* item = GameObject::Create<RectTransform>(fmt::format("Item{}", panel * 100 + i),
                                                               group->transform());
                // Odd items become labels, 49 in each panel, and the other 50 become nodes.
                if (i % 2) {
                    item->AddComponent<TextLabel>();
                    item->AddComponent<KX::UILabel>();
                } else {
                    item->AddComponent<KX::UINode>();
                }
                names.push_back(item->name());
            }
        }
        // Comes last, when the whole subtree is in place to be indexed.
        if (init) container->Init();
    }
};

// 1,000 images in a 40 x 25 grid of 40-pixel cells on an overlay canvas.
struct HitScreen {
    GameObject* canvas = nullptr;
    PointerEventData pointer;
    std::vector<RaycastResult> results;
    std::vector<Engine::Rect> rects;

    HitScreen() {
        // Large enough for the whole grid, which covers 1600 x 1000 pixels.
        Screen::SetResolution(1920, 1080);
        // Reuses a current event system if there is one; BM_Raycast_1000Graphics fetches it the
        // same way.
        if (!EventSystem::current()) GameObject::Create("EventSystem")->AddComponent<EventSystem>();
        canvas = GameObject::Create<RectTransform>("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        for (int i = 0; i < kGraphics; ++i) {
            auto* go = GameObject::Create<RectTransform>(fmt::format("G{}", i), canvas->transform());
            auto* rect = Rect(go);
            // With anchors and pivot all at the same corner, the anchored position is simply the
            // cell's offset from the canvas corner.
            rect->SetAnchorMin({0, 0});
            rect->SetAnchorMax({0, 0});
            rect->SetPivot({0, 0});
            rect->SetSizeDelta({40, 40});
            rect->SetAnchoredPosition(
                {static_cast<float>(i % 40) * 40.0f, static_cast<float>(i / 40) * 40.0f});
            go->AddComponent<Image>();
            // The same cells as plain rectangles, so the baseline scans the layout that the
            // raycast sees. Image 500, for example, is at column 20, row 12, and so at (800, 480).
            rects.emplace_back(static_cast<float>(i % 40) * 40.0f, static_cast<float>(i / 40) * 40.0f, 40.0f,
                               40.0f);
        }
        // Falls inside one cell only, away from its edges: 800 to 840 across and 480 to 520 up,
        // which is image 500. The check for exactly one hit relies on this.
        pointer.position = {812, 505};
        results.reserve(16);
    }
};

// Built on first use and never deleted, so the screen stays up for every later benchmark in the
// process.
BigScreen& Big() {
    static BigScreen* screen = new BigScreen();
    return *screen;
}

HitScreen& Hits() {
    static HitScreen* screen = new HitScreen();
    return *screen;
}

// The static runs its lambda on the first call only. Call this before building a screen, so that
// the runtime exists before the first game object.
void Setup() {
    static const bool once = [] {
        Debug::SetConsoleEnabled(false);
        Runtime::Instance();
        return true;
    }();
    (void)once;
}

// The limit of any indexing: one walk of the subtree collecting the controls, each component's type
// checked through the engine's cached cast (what Init itself does), nothing indexed.
void CollectControls(const GameObject& go, std::vector<KX::UIControl*>& out) {
    for (const auto& component : go.components())
        if (auto* control = ComponentCast<KX::UIControl>(component.get())) out.push_back(control);
    for (const auto& child : go.children())
        CollectControls(*child, out);
}

// A freshly loaded screen per iteration, as a game pays when it opens one; building and destroying it
// are not timed.
template <class Work> void OnFreshScreens(benchmark::State& state, Work work) {
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        // The pointer owns only the bookkeeping struct; the game objects are removed through their
        // root below.
        auto screen = std::make_unique<BigScreen>(false);
        state.ResumeTiming();
        work(*screen);
        state.PauseTiming();
        Object::Destroy(screen->root);
        // Steps one frame after the destroy while the clock is paused, so cleanup done in that
        // frame is not charged to the next screen.
        Runtime::Instance().Step(1.0f / 60.0f);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kControls);
}

void BM_Baseline_CachedCastWalk(benchmark::State& state) {
    std::vector<KX::UIControl*> controls;
    OnFreshScreens(state, [&](BigScreen& screen) {
        // Drops the pointers into the screen that was just destroyed but keeps the capacity, so
        // later passes need not grow the list.
        controls.clear();
        CollectControls(*screen.root, controls);
        benchmark::DoNotOptimize(controls.data());
    });
}
BENCHMARK(BM_Baseline_CachedCastWalk)->Unit(benchmark::kMicrosecond);

void BM_UIContainer_InitFreshScreen(benchmark::State& state) {
    OnFreshScreens(state, [](BigScreen& screen) { screen.container->Init(); });
}
BENCHMARK(BM_UIContainer_InitFreshScreen)->Unit(benchmark::kMicrosecond);

void BM_Baseline_MapFind(benchmark::State& state) {
    Setup();
    BigScreen& screen = Big();
    std::unordered_map<std::string, int> map;
    for (std::size_t i = 0; i < screen.names.size(); ++i)
        map[screen.names[i]] = static_cast<int>(i);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(screen.names[i]));
        // Jumps through the names instead of following insertion order: 0, 2918, 835 and so on.
        // 7919 shares no factor with the 5,001 names, so each is visited once before any repeats.
        i = (i + 7919) % screen.names.size();
    }
}
BENCHMARK(BM_Baseline_MapFind);

void BM_UIContainer_GetControl(benchmark::State& state) {
    Setup();
    BigScreen& screen = Big();
    std::size_t i = 0;
    for (auto _ : state) {
        // Uses the same names and stride as the map baseline, which keeps the two comparable.
        benchmark::DoNotOptimize(screen.container->GetControl(screen.names[i]));
        i = (i + 7919) % screen.names.size();
    }
}
BENCHMARK(BM_UIContainer_GetControl);

void BM_UIContainer_GetControlTyped(benchmark::State& state) {
    Setup();
    BigScreen& screen = Big();
    std::size_t i = 0;
    for (auto _ : state) {
        // Only 2,450 of the 5,001 names belong to an object with a UILabel, so about half of these
        // lookups ask for a type the object does not have.
        benchmark::DoNotOptimize(screen.container->GetControl<KX::UILabel>(screen.names[i]));
        i = (i + 7919) % screen.names.size();
    }
}
BENCHMARK(BM_UIContainer_GetControlTyped);

void BM_Baseline_RectScan(benchmark::State& state) {
    Setup();
    HitScreen& screen = Hits();
    for (auto _ : state) {
        // Keeps the last match and does not stop early, so each pass tests all 1,000 rectangles.
        int last = -1;
        for (std::size_t i = 0; i < screen.rects.size(); ++i)
            if (screen.rects[i].Contains(screen.pointer.position)) last = static_cast<int>(i);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_Baseline_RectScan)->Unit(benchmark::kMicrosecond);

void BM_Raycast_1000Graphics(benchmark::State& state) {
    Setup();
    HitScreen& screen = Hits();
    // Must follow Hits(), which creates the event system if there was none.
    EventSystem* system = EventSystem::current();
    for (auto _ : state) {
        system->RaycastAll(screen.pointer, screen.results);
        benchmark::DoNotOptimize(screen.results.data());
    }
    // Looks at the results of the last pass, after the timing has ended.
    if (screen.results.size() != 1) state.SkipWithError("expected exactly one hit");
}
BENCHMARK(BM_Raycast_1000Graphics)->Unit(benchmark::kMicrosecond);

// A frame with both screens up and no input: counts heap allocations per frame.
void BM_IdleFrame(benchmark::State& state) {
    Setup();
    Big();
    Hits();
    // One untimed frame first, so that work caused by building the screens is not counted as idle
    // cost.
    Runtime::Instance().Step(1.0f / 60.0f);
    long long allocations = 0;
    for (auto _ : state) {
        // Read right before and after the step, so only allocations made during the frame are
        // added.
        const long long before = gAllocations.load(std::memory_order_relaxed);
        Runtime::Instance().Step(1.0f / 60.0f);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The benchmarks are looked up by name, so these strings must follow any renaming of the
    // functions.
    return KXBench::RunWithRatios(argc, argv, [](const KXBench::RatioReporter& r) {
        r.PrintRatio("UIContainer.Init of a fresh 5,000-control screen / cached-cast subtree walk",
                     "BM_UIContainer_InitFreshScreen", "BM_Baseline_CachedCastWalk", "within 2x");
        r.PrintRatio("hit test over 1,000 graphics / plain rectangle scan", "BM_Raycast_1000Graphics",
                     "BM_Baseline_RectScan", "none stated");
    });
}
