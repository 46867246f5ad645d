/*
 * Keeps the list of enabled cameras and converts between world and screen coordinates. Both
 * conversions go through camera space, where x and y are scaled by half the view's width and
 * height at the point's depth. Screen x and y are pixels, and z is the depth along the camera's
 * local z axis.
 */
#include "platform/engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/Transform.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/math/Mathf.h"

namespace Engine {

namespace {
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> cameras;
    return cameras;
}
} // namespace

Camera* Camera::main() {
    return Enabled().empty() ? nullptr : Enabled().front();
}

// This is the live list: enabling or disabling a camera while walking it can invalidate the
// iterators.
const std::vector<Camera*>& Camera::allCameras() {
    return Enabled();
}

void Camera::OnEnable() {
    Enabled().push_back(this);
}

void Camera::OnDisable() {
    std::erase(Enabled(), this);
}

float Camera::pixelWidth() const {
    return static_cast<float>(Screen::width());
}

float Camera::pixelHeight() const {
    return static_cast<float>(Screen::height());
}

float Camera::aspect() const {
    const float h = pixelHeight();
    return h > 0.0f ? pixelWidth() / h : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 position) const {
    const Transform* t = transform();
    const Vector3 local = Quaternion::Inverse(t->rotation()) * (position - t->position());
    float halfHeight = orthographicSize_;
    // Perspective height grows with depth: a field of view of 90 at depth 10 gives 10 * tan(45) =
    // 10. Behind the camera z is negative and the point comes out mirrored, so callers check z
    // first.
    if (!orthographic_) halfHeight = local.z * std::tan(fieldOfView_ * 0.5f * Mathf::Deg2Rad);
    // Avoids dividing by zero, as for a perspective point in the camera's own plane.
    if (halfHeight == 0.0f) return {0.0f, 0.0f, local.z};
    const float halfWidth = halfHeight * aspect();
    return {(local.x / halfWidth + 1.0f) * 0.5f * pixelWidth(),
            (local.y / halfHeight + 1.0f) * 0.5f * pixelHeight(), local.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position) const {
    const Transform* t = transform();
    const float nx = pixelWidth() > 0.0f ? position.x / pixelWidth() * 2.0f - 1.0f : 0.0f;
    const float ny = pixelHeight() > 0.0f ? position.y / pixelHeight() * 2.0f - 1.0f : 0.0f;
    float halfHeight = orthographicSize_;
    if (!orthographic_) halfHeight = position.z * std::tan(fieldOfView_ * 0.5f * Mathf::Deg2Rad);
    const Vector3 local{nx * halfHeight * aspect(), ny * halfHeight, position.z};
    return t->position() + t->rotation() * local;
}

Ray Camera::ScreenPointToRay(Vector2 position) const {
    const Transform* t = transform();
    if (orthographic_) {
        const Vector3 origin = ScreenToWorldPoint({position.x, position.y, nearClipPlane_});
        return {origin, t->forward()};
    }
    // Another positive depth would do as well, since only the direction is kept.
    const Vector3 far = ScreenToWorldPoint({position.x, position.y, 1.0f});
    return {t->position(), (far - t->position()).normalized()};
}

} // namespace Engine
