/*
 * Decides visibility by folding points into one bit mask. Both overloads start with the six plane
 * bits set and AND in the code that ComputeOutCode gives for each clip-space point. A bit that
 * survives marks a plane with the whole shape beyond it. GetBoundVertex stands apart from this
 * path and writes a box's corners out as points.
 */
#include "framework/core/BoundsExtention.h"

#include "platform/base/Errors.h"

#include <cmath>

namespace KX::BoundsExtention {

namespace {

// The six plane bits together, 1+2+4+8+16+32, so the first AND keeps the first point's code
// unchanged.
constexpr int32_t kAllPlanes = 63;

int32_t OutCodeOf(const Engine::Matrix4x4& clip, Engine::Vector3 point) {
    return ComputeOutCode(clip * Engine::Vector4(point.x, point.y, point.z, 1.0f));
}

} // namespace

bool CheckBoundsInCamera(const Engine::Bounds& bound, const Engine::Matrix4x4& projection,
                         const Engine::Matrix4x4& worldToCamera) {
    const Engine::Matrix4x4 clip = projection * worldToCamera;
    int32_t code = kAllPlanes;
    // A negative extent only changes the order in which the corners are visited, so no absolute
    // value is needed here.
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
                code &= OutCodeOf(clip, bound.center + Engine::Vector3::Scale(bound.extents, {sx, sy, sz}));
    return code == 0;
}

bool CheckBoundsInCamera(std::span<const Engine::Vector3> boundVertexs, const Engine::Matrix4x4& projection,
                         const Engine::Matrix4x4& worldToCamera) {
    // Without points the mask would stay 63 and give the same answer; returning here skips the
    // matrix product.
    if (boundVertexs.empty()) return false;
    const Engine::Matrix4x4 clip = projection * worldToCamera;
    int32_t code = kAllPlanes;
    for (const Engine::Vector3& point : boundVertexs)
        code &= OutCodeOf(clip, point);
    return code == 0;
}

void GetBoundVertex(const Engine::Bounds& bounds, std::span<Engine::Vector3> vertex) {
    if (vertex.size() < 8) throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
    const Engine::Vector3 c = bounds.center;
    // Absolute values keep the promised corner order when an extent is negative.
    const float ex = std::fabs(bounds.extents.x), ey = std::fabs(bounds.extents.y),
                ez = std::fabs(bounds.extents.z);
    vertex[0] = {c.x - ex, c.y + ey, c.z - ez};
    vertex[1] = {c.x + ex, c.y + ey, c.z - ez};
    vertex[2] = {c.x + ex, c.y + ey, c.z + ez};
    vertex[3] = {c.x - ex, c.y + ey, c.z + ez};
    vertex[4] = {c.x - ex, c.y - ey, c.z - ez};
    vertex[5] = {c.x + ex, c.y - ey, c.z - ez};
    vertex[6] = {c.x + ex, c.y - ey, c.z + ez};
    vertex[7] = {c.x - ex, c.y - ey, c.z + ez};
}

// With w = 2, x = 3 gives 2 and x = -3 gives 1; their AND is 0, so a segment between them counts
// as visible.
int32_t ComputeOutCode(Engine::Vector4 p) {
    int32_t code = 0;
    if (p.x < -p.w) code |= 1;
    if (p.x > p.w) code |= 2;
    if (p.y < -p.w) code |= 4;
    if (p.y > p.w) code |= 8;
    if (p.z < -p.w) code |= 16;
    if (p.z > p.w) code |= 32;
    return code;
}

} // namespace KX::BoundsExtention
