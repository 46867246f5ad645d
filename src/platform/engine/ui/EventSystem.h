#pragma once
// Turns pointer input into UI events. While an event system is enabled it is the current one: the
// pointer actions fed to it (`PointerInput`) are dispatched at the start of the next frame, in the
// order they came (several pointers may be down at once, each tracked by its id), each against the
// graphics under the pointer at that moment:
//   press   -> exit/enter, down (else the nearest click handler takes the press), potential drag;
//   move    -> exit/enter; while pressed, begin-drag once past the drag threshold, then drag;
//   release -> up, then click when released over the object that took the press, or drop on what is
//              under the pointer when a drag ran; end-drag; a finger also exits what it was over.
// Switching the event system's object off stops UI input.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RaycastResult.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

class KX_API EventSystem : public UIBehaviour {
public:
    static EventSystem* current();

    // Pixels a pressed pointer must move before a drag begins.
    std::int32_t pixelDragThreshold() const noexcept { return pixelDragThreshold_; }
    void SetPixelDragThreshold(std::int32_t value) { pixelDragThreshold_ = value; }

    // Every hit at the pointer's position over all enabled raycasters, topmost first.
    void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults);

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    void SetSelectedGameObject(GameObject* selected);

    // The state of a tracked pointer, or null.
    const PointerEventData* GetPointer(std::int32_t pointerId) const;
    bool IsPointerOverGameObject(std::int32_t pointerId) const;

    enum class PointerAction { Press, Move, Release };
    void Queue(PointerAction action, std::int32_t pointerId, Vector2 position);

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Queued {
        PointerAction action;
        std::int32_t pointerId;
        Vector2 position;
    };

    void ProcessInput();
    PointerEventData& Pointer(std::int32_t pointerId);
    void Dispatch(const Queued& input);
    void Press(PointerEventData& data, GameObject* over);
    void Release(PointerEventData& data, GameObject* over);
    void Drag(PointerEventData& data);
    void HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnter);

    std::int32_t pixelDragThreshold_ = 10;
    Ref<GameObject> selected_;
    std::vector<Queued> queue_;
    std::vector<Queued> processing_;
    std::vector<std::unique_ptr<PointerEventData>> pointers_;
    std::vector<RaycastResult> results_;
    PointerEventData selectionEvent_;
};

} // namespace Engine
