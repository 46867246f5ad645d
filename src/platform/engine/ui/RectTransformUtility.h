#pragma once
// Conversions between screen points and points on UI rectangles. A null camera means an overlay
// canvas, whose world space is the screen.
#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

class Camera;
class RectTransform;

class KX_API RectTransformUtility {
public:
    // The point of the rectangle's plane under `screenPoint`; false when the plane cannot be reached.
    static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* cam, Vector3& worldPoint);
    // The same point in the rectangle's local space.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                   const Camera* cam, Vector2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                             const Camera* cam);
    static Vector2 WorldToScreenPoint(const Camera* cam, Vector3 worldPoint);
};

} // namespace Engine
