/*
 * Turns a screen position into a point on a UI rectangle by casting a ray at the rectangle's
 * plane. The calls build on one another: the containment test asks for the local point, which asks
 * for the world point, and a miss there returns false all the way up. WorldToScreenPoint goes the
 * opposite way and drops the depth.
 */
#include "platform/engine/ui/RectTransformUtility.h"

#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Ray.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector3& worldPoint) {
    // With no camera the ray runs straight along forward, so screen x and y carry over to world x
    // and y.
    const Ray ray = cam ? cam->ScreenPointToRay(screenPoint)
                        : Ray{{screenPoint.x, screenPoint.y, -1000.0f}, Vector3::forward()};
    const Plane plane{rect.rotation() * Vector3::back(), rect.position()};
    float distance = 0.0f;
    // Set before the test, so a miss still leaves the screen point at z = 0.
    worldPoint = Vector3(screenPoint.x, screenPoint.y, 0.0f);
    if (!plane.Raycast(ray, distance)) return false;
    worldPoint = ray.GetPoint(distance);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, Vector2 screenPoint,
                                                              const Camera* cam, Vector2& localPoint) {
    localPoint = Vector2::zero();
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, world)) return false;
    const Vector3 local = rect.InverseTransformPoint(world);
    localPoint = {local.x, local.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect, Vector2 screenPoint,
                                                        const Camera* cam) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, cam, local)) return false;
    const Rect r = rect.rect();
    // Points exactly on an edge count as inside.
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, Vector3 worldPoint) {
    if (!cam) return {worldPoint.x, worldPoint.y};
    const Vector3 screen = cam->WorldToScreenPoint(worldPoint);
    return {screen.x, screen.y};
}

} // namespace Engine
