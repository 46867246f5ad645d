/*
 * Checks the visibility test that transforms points to clip space and gives each an out code with
 * one bit per frustum plane. Points count as invisible when they all lie outside the same plane,
 * so a box near a corner of the view may read as visible although none of it is. The cases cover
 * boxes, plain point sets and the corner list that boxes are turned into.
 */
#include "framework/core/BoundsExtention.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

using namespace KX::BoundsExtention;
using Engine::Bounds;
using Engine::Matrix4x4;
using Engine::Vector3;
using Engine::Vector4;

namespace {

// A camera at the origin looking along +z: the view space looks down -z.
struct TestCamera {
    // A field of view of 90 degrees with aspect 1 makes the half-width of the view equal to the
    // depth, which keeps the boxes below easy to check by hand.
    Matrix4x4 projection = Matrix4x4::Perspective(90, 1, 1, 100);
    Matrix4x4 view = Matrix4x4::Scale({1, 1, -1});
    Matrix4x4 projectionMatrix() const { return projection; }
    Matrix4x4 worldToCameraMatrix() const { return view; }
};

Bounds Box(Vector3 center, Vector3 extents) {
    Bounds b;
    b.center = center;
    b.extents = extents;
    return b;
}

} // namespace

TEST(BoundsExtention, OutCodeTestsEachPlaneStrictly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        Vector4 point;
        // The bits are 1 for x < -w, 2 for x > w, 4 and 8 for y likewise, 16 and 32 for z. With w
        // = -1 the origin fails both comparisons on each axis, giving 63. A comparison with NaN is
        // false, so it sets no bit.
        int32_t code;
    } cases[] = {
        {{0, 0, 0, 1}, 0},      {{1, 1, 1, 1}, 0},           {{-1, -1, -1, 1}, 0}, {{-1.001f, 0, 0, 1}, 1},
        {{1.001f, 0, 0, 1}, 2}, {{0, -2, 0, 1}, 4},          {{0, 2, 0, 1}, 8},    {{0, 0, -2, 1}, 16},
        {{0, 0, 2, 1}, 32},     {{-5, 5, 5, 1}, 1 | 8 | 32}, {{0, 0, 0, -1}, 63},  {{nan, nan, nan, nan}, 0},
        {{nan, 2, 0, 1}, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeOutCode(c.point), c.code) << c.point;
}

TEST(BoundsExtention, CornerOnAPlaneCountsAsInside) {
    const Matrix4x4 identity = Matrix4x4::identity();
    // Clip space is world space here: the corners at x = 1 lie exactly on the right plane.
    EXPECT_TRUE(CheckBoundsInCamera(Box({2, 0, 0}, {1, 0.5f, 0.5f}), identity, identity));
    // The nearest corners are now at x = 1.001, so all eight are outside the right plane.
    EXPECT_FALSE(CheckBoundsInCamera(Box({2.001f, 0, 0}, {1, 0.5f, 0.5f}), identity, identity));
    // Negative extents span the same eight corners, so the result is that of the first box.
    EXPECT_TRUE(CheckBoundsInCamera(Box({2, 0, 0}, {-1, -0.5f, -0.5f}), identity, identity));
}

TEST(BoundsExtention, BoxesAgainstAPerspectiveCamera) {
    const TestCamera camera;
    EXPECT_TRUE(CheckBoundsInCamera(Box({0, 0, 10}, {1, 1, 1}), camera));
    // At depth 10 the view is 10 wide on each side: this box straddles its left edge.
    EXPECT_TRUE(CheckBoundsInCamera(Box({-10, 0, 10}, {1, 1, 1}), camera));
    // The box ends at x = -12 and is at most 11 deep, so even its innermost corners are left of
    // the view.
    EXPECT_FALSE(CheckBoundsInCamera(Box({-13, 0, 10}, {1, 1, 1}), camera));
    EXPECT_FALSE(CheckBoundsInCamera(Box({0, 0, 200}, {5, 5, 5}), camera));
    EXPECT_FALSE(CheckBoundsInCamera(Box({0, 0, -10}, {1, 1, 1}), camera));
    // The box encloses the camera. Its front corners are past the far plane and its back corners
    // are before the near plane, so no single plane excludes all eight.
    EXPECT_TRUE(CheckBoundsInCamera(Box({0, 0, 0}, {500, 500, 500}), camera));
}

TEST(BoundsExtention, CornersOutsideDifferentPlanesReadAsVisible) {
    // A camera rolled 45 degrees turns the box into a diamond beyond the view's top-left corner: one
    // corner is outside only the left plane, another only the top plane, none is inside.
    const Matrix4x4 projection = Matrix4x4::Ortho(-1, 1, -1, 1, 0.1f, 100);
    const Matrix4x4 view = Matrix4x4::Rotate(Engine::Quaternion::Euler(0, 0, 45));
    const float h = 0.70710678f;
    // The centre turns to about (-1.6, 1.6) in view space and the corners lie 1 away from it along
    // the axes. The corner at (-0.6, 1.6) is outside only the top, the one at (-1.6, 0.6) only the
    // left.
    const Bounds box = Box({0, 2.2627417f, -10}, {h, h, 1});
    std::array<Vector3, 8> corners;
    GetBoundVertex(box, corners);
    for (const Vector3& corner : corners) {
        const Vector4 clip = projection * view * Vector4(corner.x, corner.y, corner.z, 1);
        EXPECT_NE(ComputeOutCode(clip), 0) << corner;
    }
    EXPECT_TRUE(CheckBoundsInCamera(box, projection, view));
    EXPECT_TRUE(CheckBoundsInCamera(std::span<const Vector3>(corners), projection, view));
}

TEST(BoundsExtention, PointSetsAndTheEmptySet) {
    const TestCamera camera;
    // With no points there is nothing to see, so the answer is false.
    EXPECT_FALSE(CheckBoundsInCamera(std::span<const Vector3>(), camera));
    const std::vector<Vector3> visible{{0, 0, 10}};
    EXPECT_TRUE(CheckBoundsInCamera(visible, camera));
    const std::vector<Vector3> behind{{0, 0, -5}, {3, 3, -50}};
    EXPECT_FALSE(CheckBoundsInCamera(behind, camera));
}

TEST(BoundsExtention, BoundVertexListsTheUpperFaceFirst) {
    std::array<Vector3, 9> vertex{};
    // A marker after the eight corners: a larger buffer is allowed, and its remaining elements
    // must stay untouched.
    vertex[8] = {7, 7, 7};
    GetBoundVertex(Box({10, 20, 30}, {-1, 2, 3}), vertex);
    const Vector3 expected[] = {{9, 22, 27}, {11, 22, 27}, {11, 22, 33}, {9, 22, 33},
                                {9, 18, 27}, {11, 18, 27}, {11, 18, 33}, {9, 18, 33}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(vertex[i], expected[i]) << i;
    EXPECT_EQ(vertex[8], Vector3(7, 7, 7));

    std::array<Vector3, 7> tooSmall{};
    EXPECT_THROW(GetBoundVertex(Box({1, 1, 1}, {1, 1, 1}), tooSmall), Base::IndexOutOfRangeException);
    // The size is checked before anything is written, so a failed call leaves the buffer as it
    // was.
    EXPECT_EQ(tooSmall[0], Vector3::zero());
}
