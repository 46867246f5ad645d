/*
 * Checks that AutoShowAndHide keeps an effect's renderers and animations disabled until its delay
 * has passed, enables them together, and disables them again after lifeTime. Activating the root
 * starts the cycle, and stepping frames moves it on. The game object itself stays active
 * throughout; only the collected components are switched.
 */
#include "framework/effects/AutoShowAndHide.h"

#include <gtest/gtest.h>

#include "framework/effects/EffectAnimation.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Shader.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

// An effect root with the show-and-hide component and a renderer, and a child with a renderer and an
// effect animation whose dissolve runs 5 -> 9 over a second.
class AutoShowAndHideTest : public KXTest::EngineFixture {
protected:
    AutoShowAndHideTest() {
        // The root is inactive while it is built, so each test can set delay and lifeTime before
        // the component first runs.
        root->SetActive(false);
        rootRenderer = root->AddComponent<MeshRenderer>();
        auto* child = GameObject::Create("Glow", root->transform());
        childRenderer = child->AddComponent<MeshRenderer>();
        childRenderer->SetSharedMaterial(std::make_shared<Material>(std::make_shared<Shader>("Glow")));
        animation = child->AddComponent<KX::EffectAnimation>();
        KX::CurveAnimation dissolve;
        dissolve.curve = AnimationCurve::Linear(0, 5, 1, 9);
        animation->valueCurves.push_back(dissolve);
        show = root->AddComponent<KX::AutoShowAndHide>();
    }

    // The three collected components must always agree, so the helper checks that and then reports
    // one of them.
    bool Shown() const {
        EXPECT_EQ(rootRenderer->enabled(), childRenderer->enabled());
        EXPECT_EQ(childRenderer->enabled(), animation->enabled());
        return childRenderer->enabled();
    }
    float Dissolve() const { return childRenderer->material()->GetFloat("_Dissolve"); }

    GameObject* root = GameObject::Create("Effect");
    MeshRenderer* rootRenderer = nullptr;
    MeshRenderer* childRenderer = nullptr;
    KX::EffectAnimation* animation = nullptr;
    KX::AutoShowAndHide* show = nullptr;
};

TEST_F(AutoShowAndHideTest, ByDefaultShowsOnTheFirstFrameAndHidesTenSecondsLater) {
    EXPECT_EQ(show->delay, 0.0f);
    EXPECT_EQ(show->lifeTime, 10.0f);
    root->SetActive(true);
    EXPECT_FALSE(Shown());
    Step();
    EXPECT_TRUE(Shown());
    // A frame lasts 1/60 s, so the ten seconds after the showing frame are 600 frames. The effect
    // is still visible after 599 and hidden on the next.
    StepFrames(599);
    EXPECT_TRUE(Shown());
    Step();
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(root->activeSelf());
    StepFrames(60);
    EXPECT_FALSE(Shown());
}

TEST_F(AutoShowAndHideTest, ReEnablingDuringTheDelayStartsAFullDelay) {
    show->delay = 1.0f;
    root->SetActive(true);
    // Half of the one-second delay has passed when the root is switched off. Three more quarters
    // after re-enabling would exceed it if that time were kept, so only the fourth may show the
    // effect.
    StepFrames(2, 0.25f);
    root->SetActive(false);
    root->SetActive(true);
    StepFrames(3, 0.25f);
    EXPECT_FALSE(Shown());
    Step(0.25f);
    EXPECT_TRUE(Shown());
}

TEST_F(AutoShowAndHideTest, DisablingTheComponentAbandonsThePendingShow) {
    show->delay = 0.5f;
    root->SetActive(true);
    Step(0.25f);
    show->SetEnabled(false);
    // Two seconds pass, far beyond the half-second delay, so a show that was still pending would
    // have appeared.
    StepFrames(8, 0.25f);
    EXPECT_FALSE(Shown());
}

TEST_F(AutoShowAndHideTest, EveryShowRestartsTheAnimationsAtTheirStartValues) {
    show->lifeTime = 2.0f;
    root->SetActive(true);
    // The first show comes before the animation's first start: its first update is in the next frame.
    StepFrames(3, 0.25f);
    // Frames 2 and 3 advance the animation by 0.5 s in all: 5 + 4 × 0.5 = 7.
    EXPECT_EQ(Dissolve(), 7.0f);
    root->SetActive(false);
    root->SetActive(true);
    EXPECT_FALSE(Shown());
    Step(0.25f);
    EXPECT_TRUE(Shown());
    // The restart puts the start value 5 on the material in the showing frame itself. The next
    // quarter second adds 1.
    EXPECT_EQ(Dissolve(), 5.0f);
    Step(0.25f);
    EXPECT_EQ(Dissolve(), 6.0f);
}

TEST_F(AutoShowAndHideTest, CollectsOnlyActiveDescendantsAtCreation) {
    auto* hidden = GameObject::Create("Hidden", root->transform());
    hidden->SetActive(false);
    auto* hiddenRenderer = hidden->AddComponent<MeshRenderer>();
    root->SetActive(true);
    // This renderer joins after activation and is not collected. It and the inactive one therefore
    // stay enabled when the lifetime ends.
    auto* late = GameObject::Create("Late", root->transform())->AddComponent<MeshRenderer>();
    Step();
    StepFrames(600);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(hiddenRenderer->enabled());
    EXPECT_TRUE(late->enabled());
}

} // namespace
