/*
 * Finds the canvas that governs an object and keeps a root screen-space canvas fitted to the
 * screen. Render mode, scale factor and camera are read from the outermost enabled canvas above,
 * through a fresh parent walk on each call. Setters store their value on this canvas and then run
 * PlaceRoot, which also runs on enable and in LateUpdate, so a resized screen or a moved camera is
 * picked up without a notification.
 */
#include "platform/engine/ui/Canvas.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

Canvas* Canvas::Of(const GameObject* object) {
    for (const GameObject* go = object; go; go = go->parent())
        for (const auto& component : go->components())
            if (auto* canvas = dynamic_cast<Canvas*>(component.get()); canvas && canvas->isActiveAndEnabled())
                return canvas;
    return nullptr;
}

Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (GameObject* go = gameObject()->parent(); go; go = go->parent())
        if (auto* canvas = go->GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled()) root = canvas;
    return root;
}

bool Canvas::isRootCanvas() const {
    return rootCanvas() == this;
}

RenderMode Canvas::renderMode() const {
    return isRootCanvas() ? renderMode_ : rootCanvas()->renderMode_;
}

void Canvas::SetRenderMode(RenderMode value) {
    renderMode_ = value;
    PlaceRoot();
}

float Canvas::scaleFactor() const {
    return isRootCanvas() ? scaleFactor_ : rootCanvas()->scaleFactor_;
}

void Canvas::SetScaleFactor(float value) {
    // PlaceRoot divides the screen size by this factor, so zero and negative values leave the old
    // one in place.
    if (value <= 0.0f) return;
    scaleFactor_ = value;
    PlaceRoot();
}

Camera* Canvas::worldCamera() const {
    return isRootCanvas() ? worldCamera_.get() : rootCanvas()->worldCamera_.get();
}

void Canvas::SetWorldCamera(Camera* value) {
    worldCamera_ = value;
    PlaceRoot();
}

void Canvas::SetPlaneDistance(float value) {
    planeDistance_ = value;
    PlaceRoot();
}

std::int32_t Canvas::sortingOrder() const {
    return isRootCanvas() || overrideSorting_ ? sortingOrder_ : rootCanvas()->sortingOrder_;
}

void Canvas::OnEnable() {
    PlaceRoot();
}

void Canvas::LateUpdate() {
    PlaceRoot();
}

void Canvas::PlaceRoot() {
    auto* rect = rectTransform();
    // A canvas nested below an enabled one stops here: values set on it are stored but place
    // nothing until it becomes the root.
    if (!rect || !gameObject()->activeInHierarchy() || !enabled() || !isRootCanvas()) return;
    if (renderMode_ == RenderMode::WorldSpace) return;
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    rect->SetAnchorMin(Vector2::zero());
    rect->SetAnchorMax(Vector2::zero());
    rect->SetPivot({0.5f, 0.5f});
    // A 1920x1080 screen at factor 2 gives a 960x540 rectangle, which the overlay's local scale of
    // 2 brings back to full pixel size.
    rect->SetSizeDelta({width / scaleFactor_, height / scaleFactor_});
    const Camera* camera = worldCamera_.get();
    if (renderMode_ == RenderMode::ScreenSpaceOverlay || !camera) {
        rect->SetLocalRotation(Quaternion::identity());
        rect->SetLocalScale({scaleFactor_, scaleFactor_, scaleFactor_});
        rect->SetPosition({width * 0.5f, height * 0.5f, 0.0f});
        return;
    }
    const Transform* eye = camera->transform();
    const float viewHeight =
        camera->orthographic()
            ? camera->orthographicSize() * 2.0f
            : 2.0f * planeDistance_ * std::tan(camera->fieldOfView() * 0.5f * Mathf::Deg2Rad);
    // The rectangle is height / scaleFactor_ units tall, hence the extra factor. With orthographic
    // size 5, height 1000 and factor 2, 500 units times 0.02 fill the view height of 10.
    const float scale = height > 0.0f ? viewHeight / height * scaleFactor_ : 1.0f;
    rect->SetRotation(eye->rotation());
    rect->SetLocalScale({scale, scale, scale});
    rect->SetPosition(eye->position() + eye->forward() * planeDistance_);
}

} // namespace Engine
