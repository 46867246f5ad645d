/*
 * Checks who owns a material once a renderer has been given one. Assigning a shared material
 * stores that very object; the first read through material() swaps in a private copy, and from
 * then on sharedMaterial() returns the copy too. Assigning again drops the copy, so a later read
 * makes a new one. The last test covers property ids and unset values on a bare material.
 */
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/SpriteRenderer.h"

#include <gtest/gtest.h>

#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class RendererTest : public KXTest::EngineFixture {
protected:
    // gtest builds a new fixture for each test, so edits to this material cannot carry over into
    // another test. It sets a float, a vector and a keyword so that the copy can be checked for
    // all three.
    std::shared_ptr<Material> shared = [] {
        auto m = std::make_shared<Material>(std::make_shared<Shader>("Effect"));
        m->SetFloat("_Dissolve", 0.5f);
        m->SetVector("_BaseMap_ST", {2, 3, 0, 0});
        m->EnableKeyword("_GLOW");
        return m;
    }();
};

TEST_F(RendererTest, MaterialIsTheRenderersOwnCopyMadeOnFirstRead) {
    auto* a = GameObject::Create("A")->AddComponent<MeshRenderer>();
    auto* b = GameObject::Create("B")->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);

    const auto own = a->material();
    // The shared material must differ from the copy before the edits below can show that the two
    // are independent.
    ASSERT_NE(own, shared);
    EXPECT_EQ(a->material(), own);
    // Reading material() has a side effect: the renderer no longer refers to the shared object.
    EXPECT_EQ(a->sharedMaterial(), own);
    EXPECT_EQ(own->name(), "Effect (Instance)");
    EXPECT_FLOAT_EQ(own->GetFloat("_Dissolve"), 0.5f);
    EXPECT_EQ(own->GetVector("_BaseMap_ST"), Vector4(2, 3, 0, 0));
    EXPECT_TRUE(own->IsKeywordEnabled("_GLOW"));

    own->SetFloat("_Dissolve", 1.0f);
    own->DisableKeyword("_GLOW");
    EXPECT_FLOAT_EQ(shared->GetFloat("_Dissolve"), 0.5f);
    EXPECT_TRUE(shared->IsKeywordEnabled("_GLOW"));
    // The second renderer never called material(), so it still holds the original.
    EXPECT_EQ(b->sharedMaterial(), shared);
}

TEST_F(RendererTest, AssigningASharedMaterialEndsTheOwnCopy) {
    auto* renderer = GameObject::Create("A")->AddComponent<MeshRenderer>();
    // With nothing assigned there is nothing to copy, and the read gives null.
    EXPECT_EQ(renderer->material(), nullptr);
    renderer->SetSharedMaterial(shared);
    const auto first = renderer->material();
    // Even assigning the same shared material again discards the copy, along with changes made to
    // it.
    renderer->SetSharedMaterial(shared);
    EXPECT_EQ(renderer->sharedMaterial(), shared);
    EXPECT_NE(renderer->material(), first);
    EXPECT_NE(renderer->material(), shared);
}

TEST_F(RendererTest, RenderersSwitchOnAndOff) {
    auto* renderer = GameObject::Create("S")->AddComponent<SpriteRenderer>();
    EXPECT_TRUE(renderer->enabled());
    renderer->SetEnabled(false);
    EXPECT_FALSE(renderer->enabled());
    EXPECT_EQ(renderer->color(), Color::white());
    EXPECT_EQ(renderer->sprite(), nullptr);
}

TEST(Material, UnsetVectorsReadAsZeroAndPropertyIdsLastTheRun) {
    // Properties work without a shader, so null is enough here.
    Material material(nullptr);
    EXPECT_EQ(material.GetVector("_MaskMap_ST"), Vector4::zero());
    const std::int32_t id = Shader::PropertyToID("_MaskMap_ST");
    EXPECT_EQ(Shader::PropertyToID("_MaskMap_ST"), id);
    EXPECT_NE(Shader::PropertyToID("_BaseMap_ST"), id);
    // Written by id and read back by name below: both reach the same slot.
    material.SetVector(id, {1, 1, 0.5f, 0});
    EXPECT_TRUE(material.HasProperty(id));
    EXPECT_EQ(material.GetVector("_MaskMap_ST"), Vector4(1, 1, 0.5f, 0));
}

} // namespace
