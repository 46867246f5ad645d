/*
 * Checks the 4x4 matrix against independent routes to the same result: quaternion and vector
 * arithmetic, products of simpler matrices, and the inverse applied after the transform. The
 * projection cases cover what affine matrices cannot show, the division by w.
 */
#include "platform/engine/math/Matrix4x4.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Matrix4x4, TrsScalesThenRotatesThenMoves) {
    // The scale differs per axis, so scaling after the rotation would give another result.
    const Vector3 position(1, 2, 3), scale(2, 3, 4);
    const Quaternion rotation = Quaternion::Euler(10, 20, 30);
    const Matrix4x4 m = Matrix4x4::TRS(position, rotation, scale);
    const Vector3 p(0.5f, -1, 2);
    EXPECT_EQ(m.MultiplyPoint3x4(p), rotation * Vector3::Scale(p, scale) + position);
    EXPECT_EQ(m.MultiplyPoint(p), m.MultiplyPoint3x4(p));
    // A vector is a direction, so the translation must not reach it.
    EXPECT_EQ(m.MultiplyVector(p), rotation * Vector3::Scale(p, scale));
    EXPECT_EQ(m, Matrix4x4::Translate(position) * Matrix4x4::Rotate(rotation) * Matrix4x4::Scale(scale));
    EXPECT_EQ(m.GetPosition(), position);
}

TEST(Matrix4x4, InverseUndoesTheTransform) {
    const Matrix4x4 m = Matrix4x4::TRS({5, -6, 7}, Quaternion::Euler(33, -12, 80), {0.5f, 2, 10});
    EXPECT_TRUE((m * m.inverse()).isIdentity());
    EXPECT_TRUE((m.inverse() * m).isIdentity());
    const Vector3 p(1, 2, 3);
    EXPECT_EQ(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4(p)), p);
    const Matrix4x4 projection = Matrix4x4::Perspective(60, 1.5f, 0.3f, 1000);
    EXPECT_TRUE((projection * projection.inverse()).isIdentity());
}

TEST(Matrix4x4, SingularMatrixHasTheZeroInverse) {
    // A zero scale on one axis makes the determinant 0; the inverse is then the zero matrix, which
    // callers can test for.
    EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).inverse(), Matrix4x4::zero());
    EXPECT_FLOAT_EQ(Matrix4x4::Scale({2, 3, 4}).determinant(), 24);
}

TEST(Matrix4x4, MultiplyPointDividesByW) {
    const Matrix4x4 projection = Matrix4x4::Perspective(90, 1, 1, 100);
    // A point on the near plane straight ahead (the view looks down -z) lands at clip depth -1.
    EXPECT_EQ(projection.MultiplyPoint({0, 0, -1}), Vector3(0, 0, -1));
    EXPECT_EQ(projection.MultiplyPoint({0, 0, -100}), Vector3(0, 0, 1));
    // With a 90 degree view x is divided by the distance: 2 / 2 = 1, the edge of the view. Depth
    // does not depend on x.
    EXPECT_EQ(projection.MultiplyPoint({2, 0, -2}), Vector3(1, 0, projection.MultiplyPoint({0, 0, -2}).z));
    const Vector4 clip = projection * Vector4(0, 0, -2, 1);
    EXPECT_FLOAT_EQ(clip.w, 2);
}

TEST(Matrix4x4, IndexingIsColumnMajor) {
    Matrix4x4 m = Matrix4x4::identity();
    m(0, 3) = 9;
    EXPECT_FLOAT_EQ(m.m03, 9);
    // Row 0 of column 3 is stored at 3 * 4 + 0 = 12.
    EXPECT_FLOAT_EQ(m[12], 9);
    EXPECT_EQ(m.GetColumn(3), Vector4(9, 0, 0, 1));
    EXPECT_EQ(m.GetRow(0), Vector4(1, 0, 0, 9));
    EXPECT_EQ(m.transpose().GetColumn(0), Vector4(1, 0, 0, 9));
}
