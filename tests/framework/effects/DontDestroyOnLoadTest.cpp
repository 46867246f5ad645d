/*
 * Checks that an object carrying DontDestroyOnLoad outlives a scene load while an ordinary object
 * does not.
 */
#include "framework/effects/DontDestroyOnLoad.h"

#include <gtest/gtest.h>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class DontDestroyOnLoadTest : public KXTest::EngineFixture {};

TEST_F(DontDestroyOnLoadTest, TheObjectSurvivesASceneLoad) {
    // Ref compares equal to null once its object is destroyed, so both can still be tested after
    // the load.
    const Ref<GameObject> kept = GameObject::Create("SDKManager");
    kept->AddComponent<KX::DontDestroyOnLoad>();
    const Ref<GameObject> dropped = GameObject::Create("Dialog");
    // The move happens when the component is added, before any load.
    EXPECT_EQ(kept->scene(), &Runtime::Instance().persistentScene());
    SceneManager::RegisterScene("Next", [](Scene&) {});
    SceneManager::LoadScene("Next");
    Step();
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(dropped, nullptr);
}

} // namespace
