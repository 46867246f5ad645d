/*
 * Turns a pointer position into a list of hits by walking the object tree under one canvas.
 * Raycast starts Collect at the canvas object; Collect numbers the graphics, tests them in screen
 * space and gathers matches in hits_, which Raycast then copies out in reverse. Enabled raycasters
 * register in one shared list, filled by OnEnable and emptied by OnDisable. The walk writes each
 * visited enabled graphic's depth as it goes, so a hit test also refreshes that state.
 */
#include "platform/engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/ComponentCast.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace Engine {

namespace {
// The function-local static is created on first use, so registration does not depend on the
// initialisation order of other statics.
std::vector<GraphicRaycaster*>& Enabled() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}
} // namespace

// The reference is to the live list: enabling or disabling a raycaster while looping over it can
// invalidate the iterators.
const std::vector<GraphicRaycaster*>& GraphicRaycaster::All() {
    return Enabled();
}

void GraphicRaycaster::OnEnable() {
    Enabled().push_back(this);
}

void GraphicRaycaster::OnDisable() {
    std::erase(Enabled(), this);
}

Canvas* GraphicRaycaster::canvas() const {
    return GetComponent<Canvas>();
}

Camera* GraphicRaycaster::eventCamera() const {
    const Canvas* own = canvas();
    if (!own || own->renderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
    // A camera-space canvas with no camera assigned is treated like an overlay; only the remaining
    // modes fall back to the main camera.
    if (own->renderMode() == RenderMode::ScreenSpaceCamera && !own->worldCamera()) return nullptr;
    return own->worldCamera() ? own->worldCamera() : Camera::main();
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& resultAppendList) {
    const Canvas* own = canvas();
    if (!own || !own->isActiveAndEnabled()) return;
    const Camera* camera = eventCamera();
    // hits_ is a member, so its storage is reused between calls, and it must be emptied or earlier
    // hits would be reported again.
    hits_.clear();
    std::int32_t depth = 0;
    Collect(gameObject(), transform()->localToWorldMatrix(), own, eventData.position, camera, depth);
    const std::int32_t sortingOrder = own->sortingOrder();
    // Drawing order is walking order, so the last graphic found is the topmost.
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it) {
        RaycastResult result;
        result.gameObject = it->graphic->gameObject();
        result.module = this;
        result.distance = it->distance;
        result.depth = it->graphic->depth();
        result.sortingOrder = sortingOrder;
        result.worldPosition = it->worldPosition;
        result.screenPosition = eventData.position;
        resultAppendList.push_back(result);
    }
}

namespace {

// Whether `point` lies in the quad of screen corners `c` (in either winding), edges included.
bool QuadContains(const Vector2 (&c)[4], Vector2 point) {
    bool negative = false;
    bool positive = false;
    for (int i = 0; i < 4; ++i) {
        const Vector2 edge = c[(i + 1) % 4] - c[i];
        const Vector2 toPoint = point - c[i];
        const float cross = edge.x * toPoint.y - edge.y * toPoint.x;
        negative = negative || cross < 0.0f;
        positive = positive || cross > 0.0f;
    }
    return !(negative && positive);
}

// A nested canvas draws its subtree itself.
bool HasOtherCanvas(const GameObject& go, const Canvas* canvas) {
    const auto& components = go.components();
    // Index 0 is the transform, so the search starts at 1. A disabled nested canvas returns false,
    // which leaves its subtree to the outer canvas.
    for (std::size_t c = 1; c < components.size(); ++c)
        if (const auto* nested = ComponentCast<Canvas>(components[c].get()); nested && nested != canvas)
            return nested->enabled();
    return false;
}

} // namespace

void GraphicRaycaster::Collect(GameObject* go, const Matrix4x4& toWorld, const Canvas* canvas,
                               Vector2 position, const Camera* camera, std::int32_t& depth) {
    const auto& components = go->components();
    // The first component is the transform: a graphic draws in a rectangle.
    const auto* rect = ComponentCast<RectTransform>(go->transform());
    for (std::size_t c = 1; c < components.size() && rect; ++c) {
        auto* graphic = ComponentCast<Graphic>(components[c].get());
        if (!graphic || !graphic->enabled()) continue;
        // The number is taken before the raycastTarget test, so graphics that ignore pointers
        // still count: a non-target drawn first gets 0 and the target after it gets 1.
        graphic->depth_ = depth++;
        if (!graphic->raycastTarget()) continue;
        const Vector3 forward = toWorld.MultiplyVector(Vector3::forward());
        if (camera) {
            const Vector3 eye = camera->transform()->forward();
            // A graphic seen exactly edge-on gives a dot product of 0 and is skipped as well.
            if (ignoreReversedGraphics_ && Vector3::Dot(eye, forward) <= 0.0f) continue;
        } else if (ignoreReversedGraphics_ && forward.z <= 0.0f) {
            continue;
        }
        const auto corners = rect->GetLocalCorners();
        Vector2 screen[4];
        for (int i = 0; i < 4; ++i) {
            const Vector3 world = toWorld.MultiplyPoint3x4(corners[static_cast<std::size_t>(i)]);
            // Without a camera, world x and y are taken directly as screen pixels.
            screen[i] = camera ? Vector2(camera->WorldToScreenPoint(world)) : Vector2(world.x, world.y);
        }
        if (!QuadContains(screen, position)) continue;
        if (!graphic->Raycast(position, camera)) continue;
        float distance = 0.0f;
        Vector3 world;
        RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, position, camera, world);
        if (camera) {
            // Distance is measured along the camera's viewing direction, not straight to the
            // point; a negative value means the point lies behind the camera. Overlay hits keep 0.
            distance = Vector3::Dot(camera->transform()->forward(), world - camera->transform()->position());
            if (distance < 0.0f) continue;
        }
        hits_.push_back({graphic, distance, world});
    }
    for (const auto& child : go->children()) {
        // Testing activeSelf at each level is enough, because an inactive object ends the walk for
        // its whole subtree.
        if (!child->activeSelf() || HasOtherCanvas(*child, canvas)) continue;
        const Transform* t = child->transform();
        Collect(child.get(),
                toWorld * Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale()), canvas,
                position, camera, depth);
    }
}

} // namespace Engine
