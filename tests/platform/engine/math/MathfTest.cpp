/*
 * Fixes the edge behaviour of the scalar helpers: tolerance, rounding, clamping, wrapping and
 * damping. Most cases are pure calls with literal results; the damping tests also carry a velocity
 * from call to call, and the last one needs the engine fixture because it relies on the current
 * frame's time.
 */
#include "platform/engine/math/Mathf.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace Engine;

TEST(Mathf, ApproximatelyIsRelativeAndHasAFloorNearZero) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 5e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
    // The gap of 0.5 is the same 5e-7 share of the size as in the first case, so it passes
    // although it is far larger in absolute terms.
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, Mathf::Epsilon * 7));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-30f));
}

TEST(Mathf, RoundingGoesToEvenAtHalves) {
    const struct {
        float value;
        int32_t rounded, floored, ceiled;
    } cases[] = {{0.5f, 0, 0, 1},   {1.5f, 2, 1, 2},     {2.5f, 2, 2, 3},
                 {-0.5f, 0, -1, 0}, {-1.5f, -2, -2, -1}, {1.2f, 1, 1, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mathf::RoundToInt(c.value), c.rounded) << c.value;
        EXPECT_EQ(Mathf::FloorToInt(c.value), c.floored) << c.value;
        EXPECT_EQ(Mathf::CeilToInt(c.value), c.ceiled) << c.value;
    }
    // Values beyond the int range saturate and NaN becomes 0; a plain cast of these would be
    // undefined behaviour.
    EXPECT_EQ(Mathf::RoundToInt(3e9f), 2147483647);
    EXPECT_EQ(Mathf::FloorToInt(-3e9f), -2147483647 - 1);
    EXPECT_EQ(Mathf::CeilToInt(std::nanf("")), 0);
}

TEST(Mathf, InterpolationClampsWhereTheEngineDoes) {
    EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 4, 9), 1);
    // An empty range would divide by zero; the answer is 0 instead.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 9), 0);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    EXPECT_FLOAT_EQ(Mathf::Sign(0), 1);
    EXPECT_FLOAT_EQ(Mathf::Sign(-2), -1);
}

TEST(Mathf, RepeatAndPingPongHandleNegativeTime) {
    EXPECT_FLOAT_EQ(Mathf::Repeat(7, 3), 1);
    // Wraps upward rather than mirroring: -1 + 3 = 2, where fmod would give -1.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 3), 2);
    EXPECT_FLOAT_EQ(Mathf::PingPong(4, 3), 2);
    // PingPong has a period of twice the length, so -1 is the same as 5, one step before the
    // return to 0 at 6.
    EXPECT_FLOAT_EQ(Mathf::PingPong(-1, 3), 1);
    EXPECT_FLOAT_EQ(Mathf::PingPong(6, 3), 0);
}

TEST(Mathf, SmoothDampArrivesWithoutOvershoot) {
    float value = 0, velocity = 0;
    float previous = value;
    for (int frame = 0; frame < 200; ++frame) {
        // The velocity is updated by reference and must be passed on to the next frame. 200 frames
        // are about 3.3 seconds, 11 times the smoothing time.
        value = Mathf::SmoothDamp(value, 10, velocity, 0.3f, Mathf::Infinity, 1.0f / 60);
        ASSERT_LE(value, 10.0f);
        ASSERT_GE(value, previous);
        previous = value;
    }
    EXPECT_NEAR(value, 10, 1e-3);
}

TEST(Mathf, SmoothDampRespectsMaxSpeed) {
    float velocity = 0;
    const float value = Mathf::SmoothDamp(0, 100, velocity, 0.1f, 5, 0.1f);
    // At most 5 units per second over 0.1 seconds.
    EXPECT_LE(value, 0.5f + 1e-4f);
}

class MathfFrameTest : public KXTest::EngineFixture {};

TEST_F(MathfFrameTest, SmoothDampStepsByTheFrameTimeByDefault) {
    Step(0.1f);
    float velocity = 0, expectedVelocity = 0;
    const float expected = Mathf::SmoothDamp(0, 10, expectedVelocity, 0.3f, Mathf::Infinity, 0.1f);
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(0, 10, velocity, 0.3f), expected);
    EXPECT_FLOAT_EQ(velocity, expectedVelocity);
}
