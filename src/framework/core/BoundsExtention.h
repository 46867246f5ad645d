#pragma once
// Whether a camera may see an axis-aligned box or a set of points, without the physics engine. Points
// go to clip space (projection * world-to-camera, no division by w); the shape is reported unseen only
// when one clip plane has every point strictly outside it, so the answer errs towards visible.
#include <concepts>
#include <cstdint>
#include <span>

#include "platform/base/Export.h"
#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Matrix4x4.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"

namespace KX::BoundsExtention {

// Any camera that exposes its two matrices.
template <class Camera>
concept CameraMatrices = requires(const Camera& camera) {
    { camera.projectionMatrix() } -> std::convertible_to<Engine::Matrix4x4>;
    { camera.worldToCameraMatrix() } -> std::convertible_to<Engine::Matrix4x4>;
};

KX_API bool CheckBoundsInCamera(const Engine::Bounds& bound, const Engine::Matrix4x4& projection,
                                const Engine::Matrix4x4& worldToCamera);
// False for no points.
KX_API bool CheckBoundsInCamera(std::span<const Engine::Vector3> boundVertexs,
                                const Engine::Matrix4x4& projection, const Engine::Matrix4x4& worldToCamera);

template <CameraMatrices Camera> bool CheckBoundsInCamera(const Engine::Bounds& bound, const Camera& camera) {
    return CheckBoundsInCamera(bound, camera.projectionMatrix(), camera.worldToCameraMatrix());
}
template <CameraMatrices Camera>
bool CheckBoundsInCamera(std::span<const Engine::Vector3> boundVertexs, const Camera& camera) {
    return CheckBoundsInCamera(boundVertexs, camera.projectionMatrix(), camera.worldToCameraMatrix());
}

// The eight corners: the upper face first, then the lower one, each going (-x, -z), (+x, -z), (+x, +z),
// (-x, +z). `vertex` needs room for eight (Base::IndexOutOfRangeException otherwise, nothing written).
KX_API void GetBoundVertex(const Engine::Bounds& bounds, std::span<Engine::Vector3> vertex);

// Bits 1 left (x < -w), 2 right (x > w), 4 bottom, 8 top, 16 near, 32 far. A point on a plane is
// inside it; NaN sets no bit.
KX_API int32_t ComputeOutCode(Engine::Vector4 projectionPos);

} // namespace KX::BoundsExtention
