/*
 * Pins down the conventions of the vector types: tolerance in equality, left-handed axes, angles
 * in degrees, clamping and text format. Vector comparisons here go through the types' own
 * operators, so the tolerance fixed by the first test also applies to the vector results in the
 * later ones. Scalar results use the tighter float comparison of gtest instead.
 */
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector2Int.h"
#include "platform/engine/math/Vector3.h"
#include "platform/engine/math/Vector4.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Vector, EqualityIsWithinOneHundredThousandth) {
    EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3.000009f));
    // The gap is about 2e-5, twice the tolerance; the 9e-6 gap one line up still counts as equal.
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.00002f));
    EXPECT_EQ(Vector2(1, 2), Vector2(1.000005f, 2));
    EXPECT_NE(Vector4(0, 0, 0, 0), Vector4(0, 0, 0, 2e-5f));
}

TEST(Vector, NormalizedOfATinyVectorIsZero) {
    EXPECT_EQ(Vector3(3, 0, 4).normalized(), Vector3(0.6f, 0, 0.8f));
    // Dividing by the length would give (1, 0, 0); a length this small has to give zero instead.
    EXPECT_EQ(Vector3(1e-6f, 0, 0).normalized(), Vector3::zero());
    EXPECT_FLOAT_EQ(Vector3(3, 0, 4).magnitude(), 5);
    EXPECT_EQ(Vector2(0, 5).normalized(), Vector2::up());
}

TEST(Vector, CrossFollowsTheLeftHandedAxes) {
    EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
    EXPECT_EQ(Vector3::Cross(Vector3::up(), Vector3::forward()), Vector3::right());
    // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(Vector3::Dot(Vector3(1, 2, 3), Vector3(4, -5, 6)), 12);
}

TEST(Vector, AngleIsUnsignedAndZeroForZeroVectors) {
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::right(), Vector3::up()), 90);
    EXPECT_NEAR(Vector3::Angle(Vector3(1, 0, 0), Vector3(-1, 0, 0)), 180, 1e-4);
    EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0);
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90);
    // Swapping the arguments flips the sign: counter-clockwise is positive.
    EXPECT_FLOAT_EQ(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90);
}

TEST(Vector, MoveTowardsStopsAtTheTarget) {
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), Vector3(10, 0, 0), 3), Vector3(3, 0, 0));
    // The step of 3 is longer than the distance of 1, so the result is the target and not (3, 0,
    // 0).
    EXPECT_EQ(Vector3::MoveTowards(Vector3::zero(), Vector3(1, 0, 0), 3), Vector3(1, 0, 0));
    EXPECT_EQ(Vector2::MoveTowards(Vector2::zero(), Vector2(0, -4), 1), Vector2(0, -1));
}

TEST(Vector, LerpClampsAndScaleIsComponentWise) {
    EXPECT_EQ(Vector3::Lerp(Vector3::zero(), Vector3::one(), 2), Vector3::one());
    EXPECT_EQ(Vector3::LerpUnclamped(Vector3::zero(), Vector3::one(), 2), Vector3(2, 2, 2));
    EXPECT_EQ(Vector3::Scale(Vector3(1, 2, 3), Vector3(2, 3, 4)), Vector3(2, 6, 12));
    // The differences are 0, 3 and 4, which gives a distance of 5.
    EXPECT_FLOAT_EQ(Vector3::Distance(Vector3(1, 1, 1), Vector3(1, 4, 5)), 5);
}

TEST(Vector, ConversionsDropOrZeroComponents) {
    const Vector3 fromTwo = Vector2(1, 2);
    EXPECT_EQ(fromTwo, Vector3(1, 2, 0));
    const Vector2 fromThree = Vector3(1, 2, 3);
    EXPECT_EQ(fromThree, Vector2(1, 2));
    const Vector2 fromInt = Vector2Int(3, -4);
    EXPECT_EQ(fromInt, Vector2(3, -4));
}

TEST(Vector, TextUsesTwoDecimals) {
    EXPECT_EQ(Vector2(1, 2).ToString(), "(1.00, 2.00)");
    // As a float, 1.005 is stored slightly below that value, so two decimals give 1.00 and not
    // 1.01.
    EXPECT_EQ(fmt::format("{}", Vector3(1.005f, -2, 0.5f)), "(1.00, -2.00, 0.50)");
    EXPECT_EQ(Vector2Int(3, -4).ToString(), "(3, -4)");
}
