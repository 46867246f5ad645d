/*
 * Pins down the rotation conventions: the order of Euler angles, the direction of positive turns
 * and the ranges angles come back in. Since a quaternion and its negation are the same rotation,
 * and several angle triples can describe one, the tests mostly compare rotations or rotated
 * vectors, and angles only modulo whole turns. Degenerate inputs have their own cases: looking
 * straight up, a zero direction and opposite vectors.
 */
#include "platform/engine/math/Quaternion.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Quaternion, EulerAppliesZThenXThenY) {
    const Quaternion q = Quaternion::Euler(30, 40, 50);
    // The rightmost factor acts first, so this product turns about z, then x, then y.
    const Quaternion composed = Quaternion::AngleAxis(40, Vector3::up()) *
                                Quaternion::AngleAxis(30, Vector3::right()) *
                                Quaternion::AngleAxis(50, Vector3::forward());
    EXPECT_EQ(q, composed);
    const Vector3 v(0.3f, -1, 2);
    EXPECT_EQ(q * v, Quaternion::AngleAxis(40, Vector3::up()) *
                         (Quaternion::AngleAxis(30, Vector3::right()) *
                          (Quaternion::AngleAxis(50, Vector3::forward()) * v)));
}

TEST(Quaternion, RotatesTheAxesLikeTheEngine) {
    EXPECT_EQ(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
    EXPECT_EQ(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
    EXPECT_EQ(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
    EXPECT_EQ(Quaternion::identity() * Vector3(1, 2, 3), Vector3(1, 2, 3));
}

TEST(Quaternion, EulerAnglesRoundTripIntoZeroTo360) {
    // Every x lies strictly between -90 and 90, where the angles can be recovered uniquely up to
    // whole turns. An x past 90 would come back as a different triple for the same rotation.
    const Vector3 cases[] = {{0, 0, 0},      {10, 20, 30},      {-30, 45, 170}, {80, -120, -45},
                             {89.5f, 10, 0}, {-89.5f, 200, 15}, {0, 359, 0},    {45, 0, 270}};
    for (const Vector3& euler : cases) {
        const Quaternion q = Quaternion::Euler(euler);
        const Vector3 back = q.eulerAngles();
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_GE(back[axis], 0.0f) << euler;
            EXPECT_LT(back[axis], 360.0f) << euler;
        }
        // The angles may differ by whole turns (flipping the quaternion's sign); the rotation must not.
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(back), q), 0.05f) << euler << " -> " << back;
        const Vector3 wrapped(Mathf::Repeat(euler.x, 360), Mathf::Repeat(euler.y, 360),
                              Mathf::Repeat(euler.z, 360));
        EXPECT_NEAR(back.x, wrapped.x, 0.01f) << euler;
        // Shifting by 180 before wrapping measures the difference around the circle: 359.99
        // against 0 gives 179.99, close to 180, where a plain comparison would see almost a full
        // turn.
        EXPECT_NEAR(Mathf::Repeat(back.y - wrapped.y + 180, 360), 180, 0.05f) << euler;
        EXPECT_NEAR(Mathf::Repeat(back.z - wrapped.z + 180, 360), 180, 0.05f) << euler;
    }
}

TEST(Quaternion, StraightUpPutsTheTurnIntoY) {
    // At x = 90 the y and z turns share one axis and only their difference counts, so (90, 30, 20)
    // is the same rotation as (90, 10, 0). The angles cannot round trip, hence the comparison of
    // rotated vectors below.
    const Quaternion q = Quaternion::Euler(90, 30, 20);
    const Vector3 back = q.eulerAngles();
    EXPECT_NEAR(back.x, 90, 0.01f);
    EXPECT_NEAR(back.z, 0, 0.01f);
    EXPECT_EQ(Quaternion::Euler(back) * Vector3(1, 2, 3), q * Vector3(1, 2, 3));
}

TEST(Quaternion, InverseUndoesTheRotation) {
    const Quaternion q = Quaternion::Euler(12, -70, 33);
    EXPECT_EQ(q * Quaternion::Inverse(q), Quaternion::identity());
    EXPECT_EQ(Quaternion::Inverse(q) * (q * Vector3(4, 5, 6)), Vector3(4, 5, 6));
}

TEST(Quaternion, LookRotationFacesTheDirection) {
    EXPECT_EQ(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0));
    const Vector3 direction = Vector3(1, 2, -3).normalized();
    const Quaternion look = Quaternion::LookRotation(direction);
    EXPECT_EQ(look * Vector3::forward(), direction);
    EXPECT_GE((look * Vector3::up()).y, 0.0f);
    // Forward and up are parallel here, so their cross product gives no sideways axis and another
    // one has to be chosen.
    EXPECT_EQ(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
    EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, SlerpAndLerpMeetHalfway) {
    const Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
    EXPECT_EQ(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0));
    // Halfway between two rotations, normalized linear blending meets the spherical one by
    // symmetry; at other fractions they differ.
    EXPECT_EQ(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(Quaternion::Slerp(a, b, 3), b);
    // The negated quaternion is the same rotation: the short way is still 45 degrees.
    const Quaternion negated(-b.x, -b.y, -b.z, -b.w);
    EXPECT_EQ(Quaternion::Slerp(a, negated, 0.5f), Quaternion::Euler(0, 45, 0));
    EXPECT_NEAR(Quaternion::Angle(a, b), 90, 1e-3);
}

TEST(Quaternion, FromToRotationHandlesOppositeDirections) {
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::right(), Vector3::up()) * Vector3::right(), Vector3::up());
    // Opposite vectors leave the axis open, since any perpendicular one works, so only the rotated
    // vector is checked, not the quaternion.
    EXPECT_EQ(Quaternion::FromToRotation(Vector3::right(), Vector3::left()) * Vector3::right(),
              Vector3::left());
}

TEST(Quaternion, TextUsesFiveDecimals) {
    EXPECT_EQ(Quaternion::identity().ToString(), "(0.00000, 0.00000, 0.00000, 1.00000)");
}
