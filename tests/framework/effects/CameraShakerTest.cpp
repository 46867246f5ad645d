/*
 * Shakes a game object with CameraShaker and checks that the random offsets stay in range and
 * leave no trace. The arguments of Shake are, in order, the radius, the duration in seconds, a
 * scale for x and y, and the number of frames an offset is held. Offsets are measured from a known
 * origin, so one that is not taken back shows up as drift.
 */
#include "framework/effects/CameraShaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Random.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;

namespace {

class CameraShakerTest : public KXTest::EngineFixture {
protected:
    CameraShakerTest() {
        // A fixed seed makes the random offsets repeat from run to run.
        Random::InitState(7);
        go->transform()->SetLocalPosition(origin);
        Step();
    }
    Vector3 Offset() const { return go->transform()->localPosition() - origin; }

    const Vector3 origin{1, 2, 3};
    GameObject* go = GameObject::Create("Main Camera");
    KX::CameraShaker* shaker = go->AddComponent<KX::CameraShaker>();
};

TEST_F(CameraShakerTest, WithFrameZeroANewOffsetComesEveryFrameAndTheObjectEndsWhereItWas) {
    shaker->Shake(0.5f, 0.2f, {1, 2}, 0);
    std::vector<Vector3> offsets;
    for (int i = 0; i < 6; ++i) {
        Step(1.0f / 60);
        offsets.push_back(Offset());
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const Vector3 o = offsets[i];
        EXPECT_EQ(o.z, 0);
        // Inside the disc of radius 0.5, stretched to 1 in y.
        EXPECT_LE(o.x * o.x / 0.25f + o.y * o.y, 1.0f + 1e-5f);
        if (i > 0) {
            EXPECT_NE(o.x, offsets[i - 1].x);
        }
    }
    // With the six frames above this makes 13, one more than the 12 that 0.2 s takes at 1/60 s.
    // The later frames check that nothing moves after the end.
    StepFrames(7);
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
    StepFrames(3);
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
}

TEST_F(CameraShakerTest, TwoShakesInARowLeaveTheObjectWhereItWas) {
    shaker->Shake(0.3f, 0.2f, {1, 1}, 0);
    StepFrames(4);
    EXPECT_GT(Offset().magnitude(), 0);
    // The first shake is cut off after 4 of its 12 frames. Its current offset must be taken back
    // before the second begins, or the object would stay displaced by it.
    shaker->Shake(0.6f, 0.1f, {1, 1}, 0);
    StepFrames(20);
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
}

TEST_F(CameraShakerTest, WithFrameSpacingEachOffsetIsHeldThatManyFramesAndNeverPilesUp) {
    // One second of shake at 1/8 s frames with a new offset every 3 frames: new offsets in frames 1, 4
    // and 7; the shake runs out in frame 8, while the third offset is held.
    shaker->Shake(1, 1, {1, 1}, 3);
    std::vector<Vector3> offsets;
    for (int i = 0; i < 7; ++i) {
        Step(0.125f);
        offsets.push_back(Offset());
        EXPECT_LE(offsets.back().magnitude(), 1.0f + 1e-5f) << "frame " << i + 1;
    }
    // Indices count from 0, so 3 and 6 below are frames 4 and 7, where a new offset is drawn.
    for (int i : {1, 2, 4, 5})
        EXPECT_EQ(offsets[i].x, offsets[i - 1].x) << "frame " << i + 1;
    for (int i : {3, 6})
        EXPECT_NE(offsets[i].x, offsets[i - 1].x) << "frame " << i + 1;
    Step(0.125f);
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
}

TEST_F(CameraShakerTest, OnlyTheScaledAxesMoveAndAShakeOfNoTimeEndsARunningOne) {
    shaker->Shake(0.5f, 1, {0, 1}, 0);
    StepFrames(3);
    EXPECT_EQ(Offset().x, 0);
    EXPECT_NE(Offset().y, 0);
    shaker->Shake(0.5f, 0, {1, 1}, 0);
    // Checked before any frame is stepped: a duration of zero must restore the position within the
    // call itself.
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
    StepFrames(2);
    KXTest::ExpectNear(go->transform()->localPosition(), origin, 1e-6f);
}

} // namespace
