#pragma once
// What the event system knows about one pointer (a finger, or a mouse button) while it is tracked:
// where it is, what it pressed, what it drags and what it is over.
#include <cstdint>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/RaycastResult.h"

namespace Engine {

class Camera;

class KX_API PointerEventData {
public:
    // Negative ids are mouse buttons (the pointer keeps hovering after release); others are touches.
    std::int32_t pointerId = 0;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    float clickTime = 0.0f;
    std::int32_t clickCount = 0;
    bool eligibleForClick = false;
    bool useDragThreshold = true;
    bool dragging = false;
    bool used = false;

    // The object that took the press (a handler of down or click), and the one hit under the pointer.
    Ref<GameObject> pointerPress;
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> lastPress;
    // The object that receives the drag events of this press.
    Ref<GameObject> pointerDrag;
    Ref<GameObject> pointerEnter;
    // The objects the pointer is over, from the hit object up to the outermost one told about it.
    std::vector<Ref<GameObject>> hovered;

    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;

    // The camera of the raycaster that found what is under the pointer now, or that found the press;
    // null for an overlay canvas.
    Camera* enterEventCamera() const;
    Camera* pressEventCamera() const;

    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
    bool IsMouse() const { return pointerId < 0; }
    void Use() { used = true; }
    void Reset() { used = false; }
};

} // namespace Engine
