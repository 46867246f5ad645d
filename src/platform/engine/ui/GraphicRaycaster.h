#pragma once
// Finds the graphics of its canvas under a pointer: raycast targets, active and enabled, whose
// rectangle contains the point and whose canvas groups let hits through, topmost (drawn last) first.
// Graphics of a canvas nested below this one belong to that canvas's own raycaster.
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/ui/RaycastResult.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

class Camera;
class Canvas;
class Graphic;
class PointerEventData;

class KX_API GraphicRaycaster : public UIBehaviour {
public:
    // Graphics turned away from the camera are skipped unless this is false.
    bool ignoreReversedGraphics() const noexcept { return ignoreReversedGraphics_; }
    void SetIgnoreReversedGraphics(bool value) { ignoreReversedGraphics_ = value; }

    // The camera its canvas is seen through: null for an overlay canvas.
    Camera* eventCamera() const;
    Canvas* canvas() const;

    // Appends the hits at the pointer's position, topmost first.
    void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList);

    // The enabled raycasters, in the order they were enabled.
    static const std::vector<GraphicRaycaster*>& All();

    void OnEnable() override;
    void OnDisable() override;

private:
    struct Hit {
        Graphic* graphic;
        float distance;
        Vector3 worldPosition;
    };
    // Walks the canvas tree in drawing order, carrying each object's local-to-world matrix down.
    void Collect(GameObject* go, const Matrix4x4& toWorld, const Canvas* canvas, Vector2 position,
                 const Camera* camera, std::int32_t& depth);

    bool ignoreReversedGraphics_ = true;
    std::vector<Hit> hits_;
};

} // namespace Engine
