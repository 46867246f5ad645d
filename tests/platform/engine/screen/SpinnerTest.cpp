// A spinner turning at 300° a second shows 150° after half a second of stepped frames.
#include <cmath>

#include <gtest/gtest.h>

#include "platform/engine/core/Behaviour.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/math/Mathf.h"
#include "support/RenderAssets.h"
#include "platform/engine/screen/ScreenRenderer.h"
#include "platform/engine/ui/Image.h"
#include "support/UITestScene.h"
#include "support/EngineFixture.h"

namespace {

using namespace Engine;

// Turns by elapsed time rather than by frame, so the angle depends on the total time stepped: 30
// frames of 1/60 s give 300 * 0.5 = 150 degrees.
class Spin : public Behaviour {
public:
    void Update() override {
        angle_ += 300.0f * Time::deltaTime();
        transform()->SetLocalRotation(Quaternion::Euler(0, 0, angle_));
    }

private:
    float angle_ = 0.0f;
};

class SpinnerTest : public KXTest::EngineFixture {};

TEST_F(SpinnerTest, AngleOnScreenAfterHalfASecond) {
    RenderTest::AddAssets();
    auto renderer = ScreenRenderer::Headless(1920, 1080);
    auto* canvas = UITest::MakeCanvas();
    auto* spinner = UITest::MakeRect("Spinner", canvas, 900, 500, 128, 128);
    // The rotation goes around the pivot. From a corner the sprite would swing away from (960,
    // 540), the point the angle is measured from.
    static_cast<RectTransform*>(spinner->transform())->SetPivot({0.5f, 0.5f});
    static_cast<RectTransform*>(spinner->transform())->SetAnchoredPosition({960, 540});
    spinner->AddComponent<Image>()->SetSprite(Resources::Load<Sprite>("render/spinner"));
    spinner->AddComponent<Spin>();
    StepFrames(30, 1.0f / 60.0f);
    renderer->DrawFrame();
    const RenderTest::Picture picture{1920, 1080, renderer->Pixels()};

    // The centre of the red mark, seen from the spinner's centre; it starts straight up (90°).
    double sumX = 0, sumY = 0;
    int count = 0;
    // This 200x200 window is centred on the spinner. Half the diagonal of the 128-pixel square is
    // about 91, so the sprite stays inside it at any angle.
    for (int y = 440; y < 640; ++y)
        for (int x = 860; x < 1060; ++x) {
            const auto p = picture.At(x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) {
                // Adding 0.5 takes the middle of the pixel, relative to the spinner's centre.
                sumX += x + 0.5 - 960;
                sumY += y + 0.5 - 540;
                ++count;
            }
        }
    // Guards the division below and rejects a few stray red pixels as a mark.
    ASSERT_GT(count, 50);
    const double shown = std::atan2(sumY / count, sumX / count) * Mathf::Rad2Deg;
    double turned = shown - 90.0;
    // atan2 returns -180 to 180. The mark ends at 90 + 150 = 240, reported as -120; less 90 that
    // is -210, and adding 360 gives 150.
    if (turned < 0) turned += 360.0;
    EXPECT_NEAR(turned, 150.0, 2.0);
    Resources::Clear();
}

} // namespace
