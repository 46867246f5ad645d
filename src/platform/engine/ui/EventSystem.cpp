/*
 * Carries queued pointer actions through to handler calls. Queue only stores an action; the input
 * frame hook runs ProcessInput, and Dispatch brings that pointer's PointerEventData up to date,
 * raycasts, and passes the top hit to the press, drag or release step. The event data lives on
 * between actions and links these steps: Press records who took the press and who may be dragged,
 * Drag may withdraw the press, and Release settles both and clears them.
 */
#include "platform/engine/ui/EventSystem.h"

#include <algorithm>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/ui/ExecuteEvents.h"
#include "platform/engine/ui/GraphicRaycaster.h"

namespace Engine {

namespace {
// The most recently enabled system is at the back and is the current one; when it is disabled, the
// one enabled before it takes over again.
std::vector<EventSystem*>& Enabled() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// Two presses this close together count as a double click.
constexpr float kMultiClickSeconds = 0.3f;

// Returns the deepest object that is an ancestor of both, where an object counts as its own
// ancestor. It is null when either argument is null or the two are in separate trees.
GameObject* CommonRoot(GameObject* a, GameObject* b) {
    for (GameObject* x = a; x; x = x->parent())
        for (GameObject* y = b; y; y = y->parent())
            if (x == y) return x;
    return nullptr;
}
} // namespace

Camera* PointerEventData::enterEventCamera() const {
    return pointerCurrentRaycast.module ? pointerCurrentRaycast.module->eventCamera() : nullptr;
}

Camera* PointerEventData::pressEventCamera() const {
    return pointerPressRaycast.module ? pointerPressRaycast.module->eventCamera() : nullptr;
}

EventSystem* EventSystem::current() {
    return Enabled().empty() ? nullptr : Enabled().back();
}

void EventSystem::OnEnable() {
    Enabled().push_back(this);
    Runtime::Instance().AddFrameHook(FramePhase::Input, {this, &EventSystem::ProcessInput});
}

void EventSystem::OnDisable() {
    Runtime::Instance().RemoveFrameHook(FramePhase::Input, {this, &EventSystem::ProcessInput});
    std::erase(Enabled(), this);
    // Actions still waiting are dropped, so they are not replayed when the system is enabled
    // again.
    queue_.clear();
}

void EventSystem::Queue(PointerAction action, std::int32_t pointerId, Vector2 position) {
    KX_ASSERT_MAIN_THREAD();
    queue_.push_back({action, pointerId, position});
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) {
    raycastResults.clear();
    for (GraphicRaycaster* raycaster : GraphicRaycaster::All())
        if (raycaster->isActiveAndEnabled()) raycaster->Raycast(eventData, raycastResults);
    std::stable_sort(raycastResults.begin(), raycastResults.end(),
                     [](const RaycastResult& a, const RaycastResult& b) {
                         // Between raycasters the higher sorting order wins, then the shorter
                         // distance. Within one raycaster, or when both tie, the greater depth
                         // wins, and the stable sort leaves full ties in the order they were
                         // collected.
                         if (a.module != b.module) {
                             if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
                             if (a.distance != b.distance) return a.distance < b.distance;
                         }
                         return a.depth > b.depth;
                     });
}

const PointerEventData* EventSystem::GetPointer(std::int32_t pointerId) const {
    for (const auto& pointer : pointers_)
        if (pointer->pointerId == pointerId) return pointer.get();
    return nullptr;
}

// An untracked pointer, such as a finger already lifted, counts as over nothing.
bool EventSystem::IsPointerOverGameObject(std::int32_t pointerId) const {
    const auto* pointer = GetPointer(pointerId);
    return pointer && pointer->pointerEnter != nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* selected) {
    KX_ASSERT_MAIN_THREAD();
    if (selected_ == selected) return;
    // The old object hears of the loss while selected_ still names it; the new one is told once
    // selected_ has changed.
    if (GameObject* old = selected_.get())
        ExecuteEvents::Execute<IDeselectHandler>(old, selectionEvent_, &IDeselectHandler::OnDeselect);
    selected_ = selected;
    if (selected)
        ExecuteEvents::Execute<ISelectHandler>(selected, selectionEvent_, &ISelectHandler::OnSelect);
}

// Creates the state on first use. Each state is allocated separately, so the reference Dispatch
// holds stays good when the list grows during a handler.
PointerEventData& EventSystem::Pointer(std::int32_t pointerId) {
    for (const auto& pointer : pointers_)
        if (pointer->pointerId == pointerId) return *pointer;
    auto& added = pointers_.emplace_back(std::make_unique<PointerEventData>());
    added->pointerId = pointerId;
    return *added;
}

void EventSystem::ProcessInput() {
    if (queue_.empty()) return;
    // Swapping the lists lets a handler call Queue while the loop runs: the new action goes into
    // queue_ and waits for the next frame instead of disturbing the iteration.
    processing_.swap(queue_);
    for (const auto& input : processing_)
        Dispatch(input);
    processing_.clear();
}

void EventSystem::Dispatch(const Queued& input) {
    PointerEventData& data = Pointer(input.pointerId);
    const std::int32_t id = input.pointerId;
    data.Reset();
    // A press has no travel of its own, since a finger may land far from the pointer's last known
    // position.
    data.delta = input.action == PointerAction::Press ? Vector2::zero() : input.position - data.position;
    data.position = input.position;
    RaycastAll(data, results_);
    data.pointerCurrentRaycast = results_.empty() ? RaycastResult() : results_.front();
    GameObject* over = data.pointerCurrentRaycast.gameObject.get();

    switch (input.action) {
    case PointerAction::Press:
        HandlePointerExitAndEnter(data, over);
        Press(data, over);
        break;
    case PointerAction::Move:
        HandlePointerExitAndEnter(data, over);
        Drag(data);
        break;
    case PointerAction::Release:
        Release(data, over);
        // The exit follows Release, so a finger's up, click and drop handlers run while the object
        // still counts as hovered. A mouse stays where it is and keeps its hover and its state.
        if (!data.IsMouse()) {
            HandlePointerExitAndEnter(data, nullptr);
            // A lifted finger is forgotten; a handler may have fed input that touched the list.
            std::erase_if(pointers_, [id](const auto& p) { return p->pointerId == id; });
        }
        break;
    }
}

void EventSystem::Press(PointerEventData& data, GameObject* over) {
    data.eligibleForClick = true;
    data.delta = Vector2::zero();
    data.dragging = false;
    data.useDragThreshold = true;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;

    // Selection changes before the down event goes out. A press where no ancestor handles
    // selection passes null and so clears the current selection.
    SetSelectedGameObject(ExecuteEvents::GetEventHandler<ISelectHandler>(over));

    GameObject* pressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, data, &IPointerDownHandler::OnPointerDown);
    // Without this, an object that handles clicks but not downs would never be recorded as
    // pressed, and Release could not click it.
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);

    const float now = Time::unscaledTime();
    // Time runs from press to press, and lastPress is the object recorded by the previous Release.
    // Presses on one object at 1.0 s and 1.2 s count 2; another at 1.6 s comes 0.4 s later and
    // starts again at 1.
    if (pressed && pressed == data.lastPress.get() && now - data.clickTime < kMultiClickSeconds)
        ++data.clickCount;
    else
        data.clickCount = 1;
    data.clickTime = now;

    data.pointerPress = pressed;
    data.rawPointerPress = over;
    data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    // Comes after useDragThreshold was set to true, so a handler can turn it off and have Drag
    // skip the distance test.
    if (GameObject* drag = data.pointerDrag.get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::Release(PointerEventData& data, GameObject* over) {
    if (GameObject* pressed = data.pointerPress.get())
        ExecuteEvents::Execute<IPointerUpHandler>(pressed, data, &IPointerUpHandler::OnPointerUp);
    // A click needs the nearest click handler under the release point to be the very object that
    // took the press. A child that took the down event but handles no clicks therefore does not
    // pass the click to its parent.
    GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    // Read again because the up handler received the event data by reference and may have changed
    // it.
    GameObject* pressed = data.pointerPress.get();
    if (pressed && pressed == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(pressed, data, &IPointerClickHandler::OnPointerClick);
    else if (data.pointerDrag && data.dragging)
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(over, data, &IDropHandler::OnDrop);

    data.eligibleForClick = false;
    // Must be saved before pointerPress is cleared, as the next Press compares against it to count
    // clicks.
    data.lastPress = data.pointerPress;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    // dragging and pointerDrag are cleared only after this call, so the end-drag handler can still
    // read them.
    if (GameObject* drag = data.pointerDrag.get(); drag && data.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(drag, data, &IEndDragHandler::OnEndDrag);
    data.dragging = false;
    data.pointerDrag = nullptr;
}

void EventSystem::Drag(PointerEventData& data) {
    GameObject* drag = data.pointerDrag.get();
    if (!drag || !data.IsPointerMoving()) return;
    if (!data.dragging) {
        const float threshold = static_cast<float>(pixelDragThreshold_);
        // Squared lengths avoid a square root: with a threshold of 10, a move of (6, 8) gives 36 +
        // 64 = 100 and just starts the drag.
        const bool far = (data.pressPosition - data.position).sqrMagnitude() >= threshold * threshold;
        if (data.useDragThreshold && !far) return;
        ExecuteEvents::Execute<IBeginDragHandler>(drag, data, &IBeginDragHandler::OnBeginDrag);
        data.dragging = true;
    }
    if (!data.dragging) return;
    // A drag takes the press away from a different object: it gets its up and will not be clicked.
    if (GameObject* pressed = data.pointerPress.get(); pressed && pressed != data.pointerDrag.get()) {
        ExecuteEvents::Execute<IPointerUpHandler>(pressed, data, &IPointerUpHandler::OnPointerUp);
        // Release checks this flag before clicking. When one object took both the press and the
        // drag, this block is skipped and a click remains possible.
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    if (GameObject* target = data.pointerDrag.get())
        ExecuteEvents::Execute<IDragHandler>(target, data, &IDragHandler::OnDrag);
}

// Sends events only where the hovered chain changes. Moving from a child to its sibling exits the
// first and enters the second, while their shared parent hears nothing.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter) {
    GameObject* oldEnter = data.pointerEnter.get();
    if (!newEnter || !oldEnter) {
        // Everything hovered so far is left (a null target), then nothing more happens for a null one.
        for (auto it = data.hovered.rbegin(); it != data.hovered.rend(); ++it)
            if (GameObject* go = it->get())
                ExecuteEvents::Execute<IPointerExitHandler>(go, data, &IPointerExitHandler::OnPointerExit);
        data.hovered.clear();
        data.pointerEnter = nullptr;
        if (!newEnter) return;
    }
    if (oldEnter == newEnter && data.pointerEnter) return;
    // After the clearing above, pointerEnter is null and so is the root, which makes the enter
    // loop run up to the top of the tree.
    GameObject* root = CommonRoot(data.pointerEnter.get(), newEnter);
    if (GameObject* old = data.pointerEnter.get()) {
        for (GameObject* go = old; go && go != root; go = go->parent()) {
            ExecuteEvents::Execute<IPointerExitHandler>(go, data, &IPointerExitHandler::OnPointerExit);
            std::erase(data.hovered, Ref<GameObject>(go));
        }
    }
    data.pointerEnter = newEnter;
    // Enter events go from the object upwards, and hovered records that order; leaving everything
    // walks it backwards, so ancestors exit first there.
    for (GameObject* go = newEnter; go && go != root; go = go->parent()) {
        ExecuteEvents::Execute<IPointerEnterHandler>(go, data, &IPointerEnterHandler::OnPointerEnter);
        data.hovered.emplace_back(go);
    }
}

} // namespace Engine
