/*
 * Checks how a level of detail is chosen from a camera, a world point and a list of thresholds.
 * The fixture's camera looks along +x, so a point's x offset is its distance ahead. Points behind
 * are ruled out first, then the squared distance is held against the thresholds in turn, which is
 * why 100 and 400 stand for 10 and 20 units.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/LodHelper.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Quaternion.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::Vector3;

namespace {

class LodHelperTest : public KXTest::EngineFixture {
protected:
    LodHelperTest() {
        // At (10, 0, 0), looking along +x.
        camera->SetPosition({10, 0, 0});
        camera->SetRotation(Engine::Quaternion::Euler({0, 90, 0}));
    }
    Engine::Transform* camera = Engine::GameObject::Create("camera")->transform();
    const std::vector<float> lodDistance{100, 400};
};

TEST_F(LodHelperTest, LevelFollowsTheSquaredDistanceAhead) {
    const struct {
        float ahead;
        GameLodType level;
    } cases[] = {
        {5, GameLodType::High},     // 25
        {10, GameLodType::High},    // exactly 100
        {15, GameLodType::Middle},  // 225
        {25, GameLodType::Low},     // 625
        {-1, GameLodType::VeryLow}, // behind, however near
        {-100, GameLodType::VeryLow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LodHelper::GetLodType(camera, {10 + c.ahead, 0, 0}, lodDistance), c.level) << c.ahead;
}

// With z at 0 both points lie at right angles to the view, so distance alone decides: 25 is High,
// 900 is Low.
TEST_F(LodHelperTest, APointOnTheCamerasSidePlaneCountsAsInFront) {
    Engine::Transform* level = Engine::GameObject::Create("level camera")->transform();
    EXPECT_EQ(LodHelper::GetLodType(level, {3, 4, 0}, lodDistance), GameLodType::High);
    EXPECT_EQ(LodHelper::GetLodType(level, {30, 0, 0}, lodDistance), GameLodType::Low);
}

// Thresholds are read on demand. Seen from x = 10, the point at 15 needs just the first (25
// against 100), while the one at 25 gives 225 and asks for a second. The point at 5 is behind, so
// even an empty list will do.
TEST_F(LodHelperTest, MissingThresholdsAreRangeErrorsOnlyWhenReached) {
    const std::vector<float> one{100};
    EXPECT_EQ(LodHelper::GetLodType(camera, {15, 0, 0}, one), GameLodType::High);
    EXPECT_THROW(LodHelper::GetLodType(camera, {25, 0, 0}, one), Base::IndexOutOfRangeException);
    EXPECT_THROW(LodHelper::GetLodType(camera, {15, 0, 0}, {}), Base::IndexOutOfRangeException);
    EXPECT_EQ(LodHelper::GetLodType(camera, {5, 0, 0}, {}), GameLodType::VeryLow);
    EXPECT_THROW(LodHelper::GetLodType(nullptr, {}, lodDistance), Base::ArgumentNullException);
}

} // namespace
