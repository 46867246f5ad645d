/*
 * Checks that the shared generator repeats its points after reseeding and that they cover the unit
 * disc evenly. Both tests seed first, so their results do not depend on what drew numbers before
 * them.
 */
#include "platform/engine/math/Random.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Engine;

TEST(Random, ASeedRepeatsTheSequence) {
    Random::InitState(42);
    std::vector<Vector2> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Random::insideUnitCircle());
    Random::InitState(42);
    for (const Vector2 point : first) {
        const Vector2 again = Random::insideUnitCircle();
        EXPECT_EQ(again.x, point.x);
        EXPECT_EQ(again.y, point.y);
    }
}

TEST(Random, PointsSpreadEvenlyOverTheUnitDisc) {
    Random::InitState(7);
    constexpr int kCount = 20000;
    int innerHalfRadius = 0;
    int rightHalf = 0;
    for (int i = 0; i < kCount; ++i) {
        const Vector2 p = Random::insideUnitCircle();
        const float r2 = p.x * p.x + p.y * p.y;
        ASSERT_LE(r2, 1.0f + 1e-6f);
        // Compares squared radii, 0.25 for 1/2. Drawing the radius uniformly would put half of the
        // points in here instead of a quarter.
        innerHalfRadius += r2 <= 0.25f;
        rightHalf += p.x > 0;
    }
    // The inner disc of radius 1/2 holds a quarter of the area.
    EXPECT_NEAR(innerHalfRadius / double(kCount), 0.25, 0.015);
    EXPECT_NEAR(rightHalf / double(kCount), 0.5, 0.015);
}
