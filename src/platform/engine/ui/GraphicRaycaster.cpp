#include "platform/engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Graphic.h"
#include "platform/engine/ui/PointerEventData.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/RectTransformUtility.h"

namespace Engine {

namespace {
std::vector<GraphicRaycaster*>& Enabled() {
    static std::vector<GraphicRaycaster*> raycasters;
    return raycasters;
}
} // namespace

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
    if (own->renderMode() == RenderMode::ScreenSpaceCamera && !own->worldCamera()) return nullptr;
    return own->worldCamera() ? own->worldCamera() : Camera::main();
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData,
                               std::vector<RaycastResult>& resultAppendList) {
    const Canvas* own = canvas();
    if (!own || !own->isActiveAndEnabled()) return;
    const Camera* camera = eventCamera();
    hits_.clear();
    std::int32_t depth = 0;
    Collect(gameObject(), own, eventData.position, camera, depth);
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

void GraphicRaycaster::Collect(GameObject* go, const Canvas* canvas, Vector2 position, const Camera* camera,
                               std::int32_t& depth) {
    for (const auto& component : go->components()) {
        auto* graphic = dynamic_cast<Graphic*>(component.get());
        if (!graphic || !graphic->enabled()) continue;
        graphic->depth_ = depth++;
        if (!graphic->raycastTarget()) continue;
        const auto* rect = graphic->rectTransform();
        if (!rect || !RectTransformUtility::RectangleContainsScreenPoint(*rect, position, camera)) continue;
        if (!graphic->Raycast(position, camera)) continue;
        float distance = 0.0f;
        Vector3 world;
        RectTransformUtility::ScreenPointToWorldPointInRectangle(*rect, position, camera, world);
        if (camera) {
            const Vector3 forward = camera->transform()->forward();
            if (ignoreReversedGraphics_ && Vector3::Dot(forward, rect->forward()) <= 0.0f) continue;
            distance = Vector3::Dot(forward, world - camera->transform()->position());
            if (distance < 0.0f) continue;
        } else if (ignoreReversedGraphics_ && rect->forward().z <= 0.0f) {
            continue;
        }
        hits_.push_back({graphic, distance, world});
    }
    for (const auto& child : go->children()) {
        if (!child->activeSelf()) continue;
        const auto* nested = child->GetComponent<Canvas>();
        if (nested && nested->enabled() && nested != canvas) continue;
        Collect(child.get(), canvas, position, camera, depth);
    }
}

} // namespace Engine
