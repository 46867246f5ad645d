/*
 * Plays EffectAnimation on small test objects and reads the results from the material or the
 * transform. Each channel advances its own time, evaluates its curve at time divided by duration,
 * multiplies by vaule and writes to the target its curve type selects. Colour channels blend
 * between two colours instead. Channels must be filled in while the object is inactive, because
 * activating it starts the animation. Several tests build a fresh object per case so that no state
 * carries over.
 */
#include "framework/effects/EffectAnimation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Shader.h"
#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

using namespace Engine;
using KX::CurveAnimation;
using KX::CurveType;

namespace {

// The defaults give a one-second channel that plays once and leaves the curve value unscaled.
CurveAnimation Channel(CurveType type, AnimationCurve curve, float time = 1, bool loop = false,
                       float vaule = 1) {
    CurveAnimation channel;
    channel.curveType = type;
    channel.curve = std::move(curve);
    channel.time = time;
    channel.loop = loop;
    channel.vaule = vaule;
    return channel;
}

// A constant curve makes the result independent of the frame time, so tests using it check only
// where a value goes.
AnimationCurve Flat(float value) {
    return AnimationCurve::Constant(0, 1, value);
}

// An inactive effect object with a mesh renderer sharing `shared`, and an effect animation.
struct Fx {
    GameObject* go;
    MeshRenderer* renderer;
    KX::EffectAnimation* animation;

    // This is the renderer's own material, not shared, so playing an effect leaves the shared one
    // as it was.
    Material& material() const { return *renderer->material(); }
    float Dissolve() const { return material().GetFloat("_Dissolve"); }
};

class EffectAnimationTest : public KXTest::EngineFixture {
protected:
    // Tiling values other than 1 reveal a channel that overwrites the whole vector instead of only
    // its offset.
    EffectAnimationTest() { shared->SetVector("_BaseMap_ST", {2, 3, 0, 0}); }

    Fx MakeFx() {
        auto* go = GameObject::Create("Fx");
        go->SetActive(false);
        auto* renderer = go->AddComponent<MeshRenderer>();
        renderer->SetSharedMaterial(shared);
        return {go, renderer, go->AddComponent<KX::EffectAnimation>()};
    }
    // Activates the object; its first frame starts the animation and runs one update.
    void Play(const Fx& effect, float frameTime) {
        effect.go->SetActive(true);
        Step(frameTime);
    }

    // This must stay above fx, whose initializer calls MakeFx and hands this material to the
    // renderer.
    std::shared_ptr<Material> shared = std::make_shared<Material>(std::make_shared<Shader>("Fx"));
    Fx fx = MakeFx();
};

// After 60 frames half the curve has run: 0.5 × 3 = 1.5. Sixty sums of 1/60 are not exact, so
// values on the way are compared with a tolerance, while a channel past its end must show exactly
// 3.
TEST_F(EffectAnimationTest, ATwoSecondChannelAt60FpsHoldsItsEndValue) {
    fx.animation->valueCurves.push_back(
        Channel(CurveType::Dissolve, AnimationCurve::Linear(0, 0, 1, 1), 2, false, 3));
    Play(fx, 1.0f / 60);
    StepFrames(59);
    EXPECT_NEAR(fx.Dissolve(), 1.5f, 1e-4);
    StepFrames(60);
    EXPECT_NEAR(fx.Dissolve(), 3.0f, 1e-5);
    Step();
    EXPECT_EQ(fx.Dissolve(), 3.0f);
    StepFrames(120);
    EXPECT_EQ(fx.Dissolve(), 3.0f);
}

TEST_F(EffectAnimationTest, PassingTheEndDropsTheOvershoot) {
    // Linear 10 -> 20 over one second, stepped by a quarter second: the fifth frame passes the end.
    struct Case {
        bool loop;
        std::vector<float> values;
    };
    // The fourth frame lands exactly on the end and shows 20 in both cases, so a loop restarts
    // only after the end is passed. The fifth would be at 1.25 s; the loop goes back to 0 and
    // shows 10, not the 12.5 that carrying over the extra quarter would give.
    for (const Case& c :
         {Case{true, {12.5f, 15, 17.5f, 20, 10, 12.5f}}, Case{false, {12.5f, 15, 17.5f, 20, 20, 20}}}) {
        const Fx setup = MakeFx();
        setup.animation->valueCurves.push_back(
            Channel(CurveType::Dissolve, AnimationCurve::Linear(0, 10, 1, 20), 1, c.loop));
        Play(setup, 0.25f);
        for (std::size_t frame = 0; frame < c.values.size(); ++frame) {
            if (frame > 0) Step(0.25f);
            EXPECT_EQ(setup.Dissolve(), c.values[frame]) << "loop " << c.loop << ", frame " << frame + 1;
        }
    }
}

TEST_F(EffectAnimationTest, AChannelOfNoTimeShowsTheValueAtZero) {
    // Dividing by a duration of zero must not reach the curve; the channel stays at the curve's
    // value at 0, which is 4.
    fx.animation->valueCurves.push_back(Channel(CurveType::ALPHA, AnimationCurve::Linear(0, 4, 1, 8), 0));
    Play(fx, 0.1f);
    StepFrames(3, 0.1f);
    EXPECT_EQ(fx.material().GetFloat("_Alpha"), 4.0f);
}

TEST_F(EffectAnimationTest, ColourBlendsWithTheCurveClampedToZeroAndOne) {
    const Color start{0, 0.2f, 0.4f, 1};
    const Color end{1, 1, 1, 0};
    struct Case {
        float curveValue;
        Color expected;
    };
    // At 0.25 each component moves a quarter of the way: green is 0.2 + 0.25 × 0.8 = 0.4 and alpha
    // is 1 - 0.25 = 0.75. Values outside 0 to 1 stop at the end colours.
    for (const Case& c : {Case{1.5f, end}, Case{-0.5f, start}, Case{0.25f, {0.25f, 0.4f, 0.55f, 0.75f}}}) {
        const Fx setup = MakeFx();
        KX::ColorAnimation channel;
        channel.propertyName = "_TintColor";
        channel.startColor = start;
        channel.endColor = end;
        channel.curve = Flat(c.curveValue);
        setup.animation->colorCurves.push_back(channel);
        Play(setup, 0.1f);
        KXTest::ExpectNear(setup.material().GetColor("_TintColor"), c.expected, 1e-6f);
    }
}

TEST_F(EffectAnimationTest, UVChannelsWriteOnlyTheirOffsetComponent) {
    shared->SetVector("_MaskMap_ST", {4, 5, 0, 0});
    fx.animation->valueCurves = {Channel(CurveType::UVOffsetX, Flat(0.25f), 1, false, 2),
                                 Channel(CurveType::UVOffsetY, Flat(0.75f)),
                                 Channel(CurveType::MASKUVOffsetY, Flat(0.5f))};
    Play(fx, 0.1f);
    // The x offset is 0.25 × 2 = 0.5. Both base-map channels write to the same vector, so the
    // second must keep what the first wrote, along with the tiling 2 and 3.
    EXPECT_EQ(fx.material().GetVector("_BaseMap_ST"), Vector4(2, 3, 0.5f, 0.75f));
    EXPECT_EQ(fx.material().GetVector("_MaskMap_ST"), Vector4(4, 5, 0, 0.5f));
    EXPECT_EQ(shared->GetVector("_BaseMap_ST"), Vector4(2, 3, 0, 0));
}

TEST_F(EffectAnimationTest, MaterialChannelsWriteTheirPropertyName) {
    struct Case {
        CurveType type;
        const char* property;
    };
    for (const Case& c : {Case{CurveType::Dissolve, "_Dissolve"}, Case{CurveType::ALPHA, "_Alpha"},
                          Case{static_cast<CurveType>(7), ""}}) {
        const Fx setup = MakeFx();
        setup.animation->valueCurves.push_back(Channel(c.type, Flat(0.6f)));
        Play(setup, 0.1f);
        EXPECT_EQ(setup.material().GetFloat(c.property), 0.6f) << c.property;
        // Channel never sets propertyName, so the animation itself has filled it in from the curve
        // type.
        EXPECT_EQ(setup.animation->valueCurves[0].propertyName, c.property);
    }
}

TEST_F(EffectAnimationTest, PositionAndScaleChannelsWorkFromTheStartingPlacement) {
    struct Case {
        std::vector<CurveAnimation> channels;
        Vector3 position;
        Vector3 scale;
    };
    // Each position channel starts from the placement at the start, (1, 2, 3), not from the
    // current one. With both X and Y channels the later one therefore wins: y becomes 2 + 7 = 9
    // and x returns to 1. The scaled Z case gives 3 + 1 × -2 = 1.
    const std::vector<Case> cases{
        {{Channel(CurveType::PositionX, Flat(5)), Channel(CurveType::PositionY, Flat(7))},
         {1, 9, 3},
         {1, 1, 1}},
        {{Channel(CurveType::PositionXYZ, Flat(2))}, {3, 4, 5}, {1, 1, 1}},
        {{Channel(CurveType::PositionZ, Flat(1), 1, false, -2)}, {1, 2, 1}, {1, 1, 1}},
        {{Channel(CurveType::ScaleXYZ, Flat(2))}, {1, 2, 3}, {2, 2, 2}},
        {{Channel(static_cast<CurveType>(1010), Flat(2))}, {1, 2, 3}, {1, 1, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Fx setup = MakeFx();
        setup.go->transform()->SetLocalPosition({1, 2, 3});
        setup.animation->valueCurves = cases[i].channels;
        Play(setup, 0.1f);
        // Further frames would show an offset that was added again each time.
        StepFrames(2, 0.1f);
        KXTest::ExpectNear(setup.go->transform()->localPosition(), cases[i].position, 1e-6f);
        KXTest::ExpectNear(setup.go->transform()->localScale(), cases[i].scale, 1e-6f);
    }
}

TEST_F(EffectAnimationTest, RotationChannelsReplaceTheWorldRotation) {
    auto* parent = GameObject::Create("Parent");
    // The turned parent and the object's own tilt would both show in the result if the channel
    // worked in local space or added to the old rotation. Instead the world rotation is exactly 90
    // degrees about Y, which turns forward from +Z to +X.
    parent->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    fx.go->transform()->SetParent(parent->transform(), false);
    fx.go->transform()->SetLocalEulerAngles({30, 0, 45});
    fx.animation->valueCurves.push_back(Channel(CurveType::RotationY, Flat(90)));
    Play(fx, 0.1f);
    EXPECT_TRUE(fx.go->transform()->rotation() == Quaternion::Euler(0, 90, 0));
    KXTest::ExpectNear(fx.go->transform()->forward(), {1, 0, 0}, 1e-5f);
}

TEST_F(EffectAnimationTest, AllThreeAnglesTurnAboutZThenXThenY) {
    fx.animation->valueCurves.push_back(Channel(CurveType::RotationXYZ, Flat(30)));
    Play(fx, 0.1f);
    // A quaternion product applies its rightmost factor first, so this turns about Z, then X, then
    // Y.
    const Quaternion expected = Quaternion::AngleAxis(30, Vector3::up()) *
                                Quaternion::AngleAxis(30, Vector3::right()) *
                                Quaternion::AngleAxis(30, Vector3::forward());
    EXPECT_TRUE(fx.go->transform()->rotation() == expected);
}

TEST_F(EffectAnimationTest, WithoutAMeshRendererNothingIsAnimated) {
    auto* bare = GameObject::Create("Bare");
    bare->SetActive(false);
    bare->transform()->SetLocalPosition({1, 2, 3});
    auto* lone = bare->AddComponent<KX::EffectAnimation>();
    lone->valueCurves.push_back(Channel(CurveType::PositionX, Flat(5)));
    lone->valueCurves.push_back(Channel(CurveType::ScaleXYZ, Flat(5)));
    bare->SetActive(true);
    StepFrames(3, 0.1f);
    // The tolerance is zero because nothing may be written at all, not even a value close to the
    // old one. Without a renderer, even channels that need only the transform do nothing.
    KXTest::ExpectNear(bare->transform()->localPosition(), {1, 2, 3}, 0);
    KXTest::ExpectNear(bare->transform()->localScale(), {1, 1, 1}, 0);
}

TEST_F(EffectAnimationTest, OnlyTheObjectsOwnMaterialChanges) {
    auto* other = GameObject::Create("Other")->AddComponent<MeshRenderer>();
    other->SetSharedMaterial(shared);
    fx.animation->valueCurves.push_back(Channel(CurveType::Dissolve, Flat(0.9f)));
    Play(fx, 0.1f);
    EXPECT_EQ(fx.Dissolve(), 0.9f);
    EXPECT_EQ(shared->GetFloat("_Dissolve"), 0.0f);
    // The other renderer must still hold the same material object, not a copy.
    EXPECT_EQ(other->sharedMaterial(), shared);
}

TEST_F(EffectAnimationTest, EnablingRestartsEveryChannelAndSkipsDisabledOnes) {
    auto off = Channel(CurveType::ALPHA, Flat(1));
    off.enable = false;
    // Three frames of 0.25 s bring the first channel to 0.75.
    fx.animation->valueCurves = {Channel(CurveType::Dissolve, AnimationCurve::Linear(0, 0, 1, 1)), off};
    Play(fx, 0.25f);
    StepFrames(2, 0.25f);
    EXPECT_EQ(fx.Dissolve(), 0.75f);
    fx.animation->SetEnabled(false);
    fx.animation->SetEnabled(true);
    // The time is back at zero as soon as the component is enabled, before any frame runs, so the
    // next quarter second shows 0.25 and not 1.
    EXPECT_EQ(fx.animation->valueCurves[0].stateTime, 0.0f);
    Step(0.25f);
    EXPECT_EQ(fx.Dissolve(), 0.25f);
    // A disabled channel never writes, so its property does not even come into being on the
    // material.
    EXPECT_FALSE(fx.material().HasProperty(Shader::PropertyToID("_Alpha")));
}

TEST_F(EffectAnimationTest, CurvesEvaluateWithTheirTangentsAndWeights) {
    // Normalised time 0.75 on a curve with out tangent 2 from (0, 0) to a flat (1, 0): Hermite gives
    // 0.09375; with the out weight 1 the Bezier gives 0.75 (worked out in the curve's own tests).
    Keyframe pulled(0, 0, 0, 2);
    pulled.outWeight = 1;
    pulled.weightedMode = WeightedMode::Out;
    fx.animation->valueCurves = {
        Channel(CurveType::Dissolve, {Keyframe(0, 0, 0, 2), Keyframe(1, 0, 0, 0)}, 2),
        Channel(CurveType::ALPHA, {pulled, Keyframe(1, 0, 0, 0)}, 2)};
    // 1.5 s of a two-second channel is 0.75. The Hermite term is 2 × (0.421875 - 1.125 + 0.75) =
    // 0.09375. With the out weight 1 the Bezier control points are (1, 2) and (2/3, 0); its
    // parameter 0.5 gives x = 0.75 and y = 6 × 0.5 × 0.25 = 0.75.
    Play(fx, 1.5f);
    EXPECT_FLOAT_EQ(fx.Dissolve(), 0.09375f);
    EXPECT_NEAR(fx.material().GetFloat("_Alpha"), 0.75f, 1e-6);
}

} // namespace
