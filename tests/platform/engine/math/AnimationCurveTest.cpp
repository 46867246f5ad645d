/*
 * Pins down how a curve turns keys into values: Hermite segments between neighbouring keys, held
 * values outside them, steps for infinite tangents and Bezier segments for weighted keys. The
 * editing tests cover the other half, that keys stay sorted by time with no two at the same time.
 * Expected numbers are worked out by hand from the segment formulas.
 */
#include "platform/engine/math/AnimationCurve.h"

#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Engine;

TEST(AnimationCurve, EvaluatesCubicHermiteWithTangentsScaledBySegmentLength) {
    // t = 0.25 of a 2-second segment; m0 = 2 * 2, m1 = 1 * 2:
    // 0.84375 * 0 + 0.140625 * 4 + 0.15625 * 4 - 0.046875 * 2 = 1.09375
    const AnimationCurve curve{Keyframe(0, 0, 0, 2), Keyframe(2, 4, 1, 0)};
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 1.09375f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 4);
}

TEST(AnimationCurve, HoldsTheEndValuesOutsideItsKeys) {
    const AnimationCurve curve{Keyframe(1, 3, 5, 5), Keyframe(2, 7, 5, 5)};
    // The end tangents of 5 must not extend the curve; extrapolating would give 3 - 11 * 5 = -52
    // here.
    EXPECT_FLOAT_EQ(curve.Evaluate(-10), 3);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.999f), 3);
    EXPECT_FLOAT_EQ(curve.Evaluate(2.001f), 7);
    // An empty curve evaluates to 0, and a single key makes a constant.
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(1), 0);
    EXPECT_FLOAT_EQ(AnimationCurve{Keyframe(1, 6)}.Evaluate(-3), 6);
}

TEST(AnimationCurve, InfiniteTangentMakesAStep) {
    const float inf = std::numeric_limits<float>::infinity();
    // One infinite tangent on either side of the segment is enough, whatever its sign: the left
    // value holds until the right key's own time, where the value jumps.
    const AnimationCurve stepOut{Keyframe(0, 1, 0, inf), Keyframe(1, 5, 0, 0)};
    EXPECT_FLOAT_EQ(stepOut.Evaluate(0.99f), 1);
    EXPECT_FLOAT_EQ(stepOut.Evaluate(1), 5);
    const AnimationCurve stepIn{Keyframe(0, 1, 0, 0), Keyframe(1, 5, -inf, 0)};
    EXPECT_FLOAT_EQ(stepIn.Evaluate(0.5f), 1);
}

TEST(AnimationCurve, PicksTheSegmentHoldingTheTime) {
    // The keys are given out of order on purpose; the constructor has to sort them before a
    // segment can be looked up.
    const AnimationCurve curve{Keyframe(2, 0), Keyframe(0, 0), Keyframe(1, 10)};
    EXPECT_EQ(curve[0].time, 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 5);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 10);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.5f), 5);
    // With flat tangents the falling segment is 10 * (2u^3 - 3u^2 + 1). Time 1.25 is u = 0.25,
    // which gives 8.4375.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), 10 * (2 * 0.015625f - 3 * 0.0625f + 1));
}

TEST(AnimationCurve, LinearIsAStraightLine) {
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 1, 10);
    for (float t : {0.1f, 0.3f, 0.5f, 0.9f})
        EXPECT_NEAR(line.Evaluate(t), 10 * t, 1e-5) << t;
    EXPECT_FLOAT_EQ(AnimationCurve::EaseInOut(0, 0, 1, 1).Evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(AnimationCurve::Constant(0, 1, 3).Evaluate(0.7f), 3);
}

TEST(AnimationCurve, AddKeyKeepsTimeOrderAndRefusesDuplicates) {
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(Keyframe(1, 1)), 0);
    // The result is the index after insertion, so the key at time 0 also lands at 0 and pushes the
    // first one to index 1.
    EXPECT_EQ(curve.AddKey(Keyframe(0, 0)), 0);
    EXPECT_EQ(curve.AddKey(Keyframe(3, 0)), 2);
    // A taken time gives -1 and leaves the old key as it was: the value at time 1 stays 1, not 9.
    EXPECT_EQ(curve.AddKey(Keyframe(1, 9)), -1);
    EXPECT_EQ(curve.length(), 3);
    EXPECT_FLOAT_EQ(curve.keys()[1].value, 1);
}

TEST(AnimationCurve, AddKeyByValueGivesSmoothTangents) {
    AnimationCurve curve{Keyframe(0, 0), Keyframe(2, 4)};
    const int32_t index = curve.AddKey(1, 1);
    EXPECT_EQ(index, 1);
    // Mean of the slopes to the neighbours: 1 and 3.
    EXPECT_FLOAT_EQ(curve[1].inTangent, 2);
    EXPECT_FLOAT_EQ(curve[1].outTangent, 2);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 1);
    // The last key has only a left neighbour, so its tangent is that one slope: (6 - 4) / (3 - 2)
    // = 2.
    EXPECT_FLOAT_EQ(curve[curve.AddKey(3, 6)].inTangent, 2);
}

TEST(AnimationCurve, MoveAndRemoveKeys) {
    AnimationCurve curve{Keyframe(0, 0), Keyframe(1, 1), Keyframe(2, 2)};
    // The index returned is the one after re-sorting: the key moved to time 5 ends up behind those
    // at 1 and 2.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(5, 5)), 2);
    // Time 2 is held by another key, so the move is refused and the key at index 0 must survive
    // it.
    EXPECT_EQ(curve.MoveKey(0, Keyframe(2, 9)), -1);
    EXPECT_FLOAT_EQ(curve[0].value, 1);
    curve.RemoveKey(0);
    EXPECT_EQ(curve.length(), 2);
    EXPECT_THROW(curve.RemoveKey(2), Base::IndexOutOfRangeException);
}

TEST(AnimationCurve, WeightedKeysBendTheSegmentAsABezier) {
    // Out tangent 2 at (0, 0), flat at (1, 0). Unweighted, Hermite at 0.75: 0.046875 * 2 = 0.09375.
    // Out weight 1, the other side unweighted (1/3): control points (0, 0), (1, 2), (2/3, 0), (1, 0).
    // The parameter 1/2 gives time (0 + 3 * 1 + 3 * 2/3 + 1) / 8 = 0.75 and value
    // (0 + 3 * 2 + 0 + 0) / 8 = 0.75.
    Keyframe pulled(0, 0, 0, 2);
    pulled.outWeight = 1;
    pulled.weightedMode = WeightedMode::Out;
    const AnimationCurve plain{Keyframe(0, 0, 0, 2), Keyframe(1, 0, 0, 0)};
    const AnimationCurve weighted{pulled, Keyframe(1, 0, 0, 0)};
    EXPECT_FLOAT_EQ(plain.Evaluate(0.75f), 0.09375f);
    EXPECT_NEAR(weighted.Evaluate(0.75f), 0.75f, 1e-6);
    EXPECT_FLOAT_EQ(weighted.Evaluate(0), 0);
    EXPECT_FLOAT_EQ(weighted.Evaluate(1), 0);
    // Both weights 1 on the same keys: symmetric control times, so time 1/2 is the parameter 1/2.
    const AnimationCurve both{Keyframe(0, 0, 0, 2, 1, 1), Keyframe(1, 0, 0, 0, 1, 1)};
    EXPECT_NEAR(both.Evaluate(0.5f), 0.75f, 1e-5);
}

TEST(AnimationCurve, WeightsOfAThirdAreThePlainCurve) {
    // Weights of 1/3 space the control times evenly (0, 2/3, 4/3, 2 here), which makes time linear
    // in the parameter and the Bezier equal to the Hermite form.
    const float third = Keyframe::kDefaultWeight;
    const AnimationCurve plain{Keyframe(0, 0, 0, 2), Keyframe(2, 4, 1, 0)};
    AnimationCurve weighted{Keyframe(0, 0, 0, 2, third, third), Keyframe(2, 4, 1, 0, third, third)};
    for (float t : {0.1f, 0.5f, 1.3f, 1.9f})
        EXPECT_NEAR(weighted.Evaluate(t), plain.Evaluate(t), 1e-5) << t;
    // Only the sides a key marks as weighted use their weights.
    Keyframe outOnly(0, 0, 0, 2);
    outOnly.outWeight = 1;
    outOnly.inWeight = 0.9f;
    outOnly.weightedMode = WeightedMode::In;
    // The segment leaves this key by its out side, which is not marked, so the weight of 1 is
    // ignored: 0.125 * 2 = 0.25. The extra parentheses keep the comma inside the braces from
    // splitting the macro's arguments.
    EXPECT_FLOAT_EQ((AnimationCurve{outOnly, Keyframe(1, 0)}.Evaluate(0.5f)), 0.25f);
}
