#pragma once
// A camera as the UI needs one: projecting between the screen (pixels, origin bottom-left) and the
// world, perspective or orthographic, looking along its transform's forward direction.
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/render/Ray.h"

namespace Engine {

class KX_API Camera : public Behaviour {
public:
    // The first enabled camera, or null.
    static Camera* main();
    static const std::vector<Camera*>& allCameras();

    bool orthographic() const noexcept { return orthographic_; }
    void SetOrthographic(bool value) { orthographic_ = value; }
    // Half the view height in world units, for an orthographic camera.
    float orthographicSize() const noexcept { return orthographicSize_; }
    void SetOrthographicSize(float value) { orthographicSize_ = value; }
    // The vertical field of view in degrees, for a perspective camera.
    float fieldOfView() const noexcept { return fieldOfView_; }
    void SetFieldOfView(float value) { fieldOfView_ = value; }
    float nearClipPlane() const noexcept { return nearClipPlane_; }
    void SetNearClipPlane(float value) { nearClipPlane_ = value; }
    float farClipPlane() const noexcept { return farClipPlane_; }
    void SetFarClipPlane(float value) { farClipPlane_ = value; }

    // The screen the camera draws on.
    float pixelWidth() const;
    float pixelHeight() const;
    float aspect() const;

    // Screen x, y in pixels; z is the distance in front of the camera along its forward direction.
    Vector3 WorldToScreenPoint(Vector3 position) const;
    Vector3 ScreenToWorldPoint(Vector3 position) const;
    Ray ScreenPointToRay(Vector2 position) const;

    void OnEnable() override;
    void OnDisable() override;

private:
    bool orthographic_ = false;
    float orthographicSize_ = 5.0f;
    float fieldOfView_ = 60.0f;
    float nearClipPlane_ = 0.3f;
    float farClipPlane_ = 1000.0f;
};

} // namespace Engine
