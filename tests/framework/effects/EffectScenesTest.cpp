/*
 * Loads effect scenes through SceneFile, steps frames and checks what the effect components do to
 * renderers, materials, sprites and transforms. The fixture registers the component types and
 * fills Resources with the names the scene files use, so it has to run before a scene is loaded.
 * The first two tests read demo files, look objects up by name and compare their state at chosen
 * times. The last one feeds a scene as text and checks the error message.
 */
#include "framework/effects/EffectComponents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/effects/CameraShaker.h"
#include "framework/effects/EffectAnimation.h"
#include "framework/effects/FrameAnimtion.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/SpriteRenderer.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/text/Text.h"
#include "platform/engine/ui/Image.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

const std::filesystem::path kEffects = std::filesystem::path(KX_SOURCE_DIR) / "demo" / "effects";

// The assets the demo's effect scenes name.
class EffectScenesTest : public KXTest::EngineFixture {
protected:
    EffectScenesTest() {
        // Scene files name a component by its type string, such as "EffectAnimation", so the types
        // are registered before anything is loaded.
        KX::EffectComponents::Register();
        for (const char* name : {"effects/Burst", "effects/Ring", "effects/Explosion"}) {
            auto material = std::make_shared<Material>(std::make_shared<Shader>(name));
            // Starts z at 0, so the non-zero z checked on the ring later must come from the
            // running effect.
            material->SetVector("_BaseMap_ST", {1, 1, 0, 0});
            Resources::Add(name, material);
        }
        for (int i = 0; i < 6; ++i) {
            Resources::Add("effects/torch/" + std::to_string(i), Sprite::Create(nullptr, {0, 0, 32, 64}));
            Resources::Add("ui/loading/" + std::to_string(i), Sprite::Create(nullptr, {0, 0, 64, 64}));
        }
    }
    // Resources is shared by the whole process; clearing it keeps these entries out of later
    // tests.
    ~EffectScenesTest() override { Resources::Clear(); }

    // Dereferences the lookup at once, so the path must name an object that exists.
    static Transform* Find(std::string_view path) { return GameObject::Find(path)->transform(); }
};

TEST_F(EffectScenesTest, TheCurveEffectShowsAfterItsDelayAndHidesAfterItsLifetime) {
    SceneFile::LoadFile(kEffects / "CurveEffects.json");
    auto* burst = GameObject::Find("Burst");
    auto* ring = burst->transform()->Find("Ring")->GetComponent<KX::EffectAnimation>();
    // Asserts rather than expects, because the lines below index entries 0 and 3.
    ASSERT_EQ(ring->valueCurves.size(), 5u);
    EXPECT_EQ(ring->valueCurves[0].curveType, KX::CurveType::ScaleXYZ);
    EXPECT_EQ(ring->valueCurves[0].curve[0].weightedMode, WeightedMode::Out);
    EXPECT_FALSE(ring->valueCurves[3].enable);
    const auto& tint = burst->GetComponent<KX::EffectAnimation>()->colorCurves.at(0);
    EXPECT_EQ(tint.propertyName, "_TintColor");
    EXPECT_EQ(tint.time, 0.5f);

    auto* renderer = burst->GetComponent<MeshRenderer>();
    EXPECT_FALSE(renderer->enabled());
    // Checkpoints fall at 0.5 s (shown), 1.5 s (moved and tinted) and 3.5 s (hidden again).
    StepFrames(2, 0.25f);
    EXPECT_TRUE(renderer->enabled());
    StepFrames(4, 0.25f);
    EXPECT_GT(burst->transform()->localPosition().y, 1.0f);
    EXPECT_NE(renderer->material()->GetColor("_TintColor"), Color::white());
    EXPECT_GT(ring->transform()->localScale().x, 0.4f);
    EXPECT_NE(ring->GetComponent<MeshRenderer>()->material()->GetVector("_BaseMap_ST").z, 0.0f);
    StepFrames(8, 0.25f);
    EXPECT_FALSE(renderer->enabled());
    // The material in Resources is shared by name, so playing the effect must not leave values in
    // it.
    EXPECT_EQ(Resources::Load<Material>("effects/Burst")->GetFloat("_Dissolve"), 0.0f);
}

TEST_F(EffectScenesTest, TheFrameEffectsPlayAndTheMarkedObjectOutlivesTheScene) {
    SceneFile::Register("FrameEffects", kEffects / "FrameEffects.json");
    SceneManager::LoadScene("FrameEffects");
    Step();
    auto* music = GameObject::Find("Music");
    // Stops here on null, since the next line dereferences the pointer.
    ASSERT_NE(music, nullptr);
    // Living in the persistent scene is what lets this object survive the second scene load at the
    // end.
    EXPECT_EQ(music->scene(), &Runtime::Instance().persistentScene());

    const auto explosion = GameObject::Find("Explosion")->GetComponent<MeshRenderer>()->material();
    EXPECT_TRUE(explosion->IsKeywordEnabled("_ANIM"));
    EXPECT_EQ(explosion->GetFloat("_Rows"), 4);
    auto* torch = GameObject::Find("Torch")->GetComponent<SpriteRenderer>();
    EXPECT_EQ(torch->sprite(), Resources::Load<Sprite>("effects/torch/0"));
    auto* loading = Find("Canvas/Loading")->GetComponent<Image>();

    auto* camera = GameObject::Find("Main Camera");
    camera->GetComponent<KX::CameraShaker>()->Shake(0.2f, 0.5f, {1, 1}, 0);
    // 0.35 s: torch frame 4.2 of 4, loading frame 4.4 of 6.
    StepFrames(21, 1.0f / 60);
    // 4.2 wraps round the torch's four sprites to 0.2, which is sprite 0 again; 4.4 is still
    // inside the loading set's six, so sprite 4 shows.
    EXPECT_EQ(torch->sprite(), Resources::Load<Sprite>("effects/torch/0"));
    EXPECT_EQ(loading->sprite(), Resources::Load<Sprite>("ui/loading/4"));
    // rfind from position 0 is a prefix test; the number after it is left unchecked.
    EXPECT_EQ(Find("Canvas/FPS")->GetComponent<Text>()->text().rfind("FPS:", 0), 0u);
    EXPECT_NE(camera->transform()->localPosition().x, 0.0f);
    StepFrames(40, 1.0f / 60);
    // By now 61 frames, about 1.02 s, have passed since the shake began: the sheet rests on cell
    // 15 and the camera is back at exactly 0.
    EXPECT_EQ(explosion->GetFloat("_FrameIndex"), 15);
    EXPECT_EQ(camera->transform()->localPosition().x, 0.0f);

    // A Ref compares equal to null once its object is destroyed, whereas the raw torch pointer
    // would dangle after the scene change.
    const Ref<GameObject> torchObject = torch->gameObject();
    SceneManager::RegisterScene("Empty", [](Scene&) {});
    SceneManager::LoadScene("Empty");
    Step();
    EXPECT_EQ(torchObject, nullptr);
    EXPECT_EQ(GameObject::Find("Music"), music);
}

TEST_F(EffectScenesTest, AnUnknownChannelFieldIsAFormatErrorNamingThePlace) {
    const std::string scene = R"({"objects": [{"name": "Fx", "components": [{"type": "EffectAnimation",
        "fields": {"valueCurves": [{"curveType": "Dissolve", "speed": 2}]}}]}]})";
    // Catches by hand because the full text matters: source name, object, component, field, then
    // the offending key. FAIL covers a load that throws nothing.
    try {
        SceneFile::LoadText(scene, nullptr, "Bad.json");
        FAIL() << "loaded";
    } catch (const Base::FormatException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Bad.json: Fx:EffectAnimation.valueCurves: unknown channel field 'speed'");
    }
}

} // namespace
