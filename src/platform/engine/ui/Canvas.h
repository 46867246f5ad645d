#pragma once
// The root of a drawn UI tree. A root canvas in screen space sizes its rectangle to the screen divided
// by its scale factor: drawn directly in screen pixels (overlay), or placed in front of a camera at
// `planeDistance` so that it fills the camera's view. A world-space canvas keeps its own placement.
// Canvases below another canvas share their root's scale factor and camera.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

class Camera;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class KX_API Canvas : public UIBehaviour {
public:
    RenderMode renderMode() const;
    void SetRenderMode(RenderMode value);
    float scaleFactor() const;
    void SetScaleFactor(float value);
    Camera* worldCamera() const;
    void SetWorldCamera(Camera* value);
    float planeDistance() const noexcept { return planeDistance_; }
    void SetPlaneDistance(float value);
    std::int32_t sortingOrder() const;
    void SetSortingOrder(std::int32_t value) { sortingOrder_ = value; }
    bool overrideSorting() const noexcept { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }
    float referencePixelsPerUnit() const noexcept { return referencePixelsPerUnit_; }
    void SetReferencePixelsPerUnit(float value) { referencePixelsPerUnit_ = value; }

    bool isRootCanvas() const;
    // The outermost enabled canvas of this one's tree (this one when it is the root).
    Canvas* rootCanvas() const;

    // The nearest enabled canvas on the object or above it, or null.
    static Canvas* Of(const GameObject* object);

    void OnEnable() override;
    void LateUpdate() override;

private:
    void PlaceRoot();

    RenderMode renderMode_ = RenderMode::ScreenSpaceOverlay;
    float scaleFactor_ = 1.0f;
    Ref<Camera> worldCamera_;
    float planeDistance_ = 100.0f;
    std::int32_t sortingOrder_ = 0;
    bool overrideSorting_ = false;
    float referencePixelsPerUnit_ = 100.0f;
};

} // namespace Engine
