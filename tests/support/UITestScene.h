/*
 * Builds a canvas, hangs rectangles under it and logs the pointer callbacks that reach an object
 * as short words a test can compare. MakeCanvas comes first, since its result is the parent that
 * MakeRect needs; a Recorder is then added to whichever object is to be observed. The screen size
 * and the current event system are global state shared by the canvases a test makes.
 */
#pragma once
// Small UI trees for the engine UI tests: an overlay canvas with a raycaster and an event system, and
// rectangles placed on it in screen pixels.
#include <string>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/RectTransform.h"

namespace UITest {

inline Engine::GameObject* MakeCanvas(const char* name = "Canvas") {
    // Runs on each call, so a test that wants another resolution must set it after making its
    // canvases.
    Engine::Screen::SetResolution(1920, 1080);
    // A second canvas reuses the current event system instead of adding a rival one.
    if (!Engine::EventSystem::current())
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
    auto* canvas = Engine::GameObject::Create<Engine::RectTransform>(name);
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    return canvas;
}

// A child whose rectangle spans `x, y, width, height` in screen pixels of an unscaled overlay canvas.
inline Engine::GameObject* MakeRect(const char* name, Engine::GameObject* parent, float x, float y,
                                    float width, float height) {
    auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent->transform());
    auto* rect = static_cast<Engine::RectTransform*>(go->transform());
    // With both anchors on the parent's zero corner the size delta is the whole size, and the zero
    // pivot makes the position that of the rectangle's own zero corner: 100, 50, 200, 80 spans 100
    // to 300 across and 50 to 130 up. Under a nested parent, x and y count from that parent's
    // corner.
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetPivot({0, 0});
    rect->SetSizeDelta({width, height});
    rect->SetAnchoredPosition({x, y});
    return go;
}

// Records the pointer events an object receives, in order.
class Recorder : public Engine::Behaviour,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerClickHandler,
                 public Engine::IPointerEnterHandler,
                 public Engine::IPointerExitHandler,
                 public Engine::IBeginDragHandler,
                 public Engine::IDragHandler,
                 public Engine::IEndDragHandler,
                 public Engine::IDropHandler {
public:
    // Grows until the test clears it; repeated drags add one entry per call.
    std::vector<std::string> events;
    Engine::Ref<Engine::GameObject> dropped;

    void OnPointerDown(Engine::PointerEventData&) override { events.push_back("down"); }
    void OnPointerUp(Engine::PointerEventData&) override { events.push_back("up"); }
    void OnPointerClick(Engine::PointerEventData&) override { events.push_back("click"); }
    void OnPointerEnter(Engine::PointerEventData&) override { events.push_back("enter"); }
    void OnPointerExit(Engine::PointerEventData&) override { events.push_back("exit"); }
    void OnBeginDrag(Engine::PointerEventData&) override { events.push_back("begin"); }
    void OnDrag(Engine::PointerEventData&) override { events.push_back("drag"); }
    void OnEndDrag(Engine::PointerEventData&) override { events.push_back("end"); }
    void OnDrop(Engine::PointerEventData& data) override {
        events.push_back("drop");
        // Holds the dragged object of the latest drop only, as each drop overwrites it.
        dropped = data.pointerDrag;
    }
};

} // namespace UITest
