/*
 * Forwards scene requests to the Runtime singleton, creating it on first use, and keeps no state
 * of its own.
 */
#include "platform/engine/core/SceneManager.h"

#include <algorithm>

#include "platform/engine/core/Runtime.h"

namespace Engine {

void SceneManager::RegisterScene(std::string name, Builder builder) {
    Runtime::Instance().RegisterScene(std::move(name), std::move(builder));
}

bool SceneManager::HasScene(const std::string& name) {
    return Runtime::Instance().HasScene(name);
}

void SceneManager::LoadScene(const std::string& name) {
    Runtime::Instance().LoadScene(name);
}

Scene& SceneManager::GetActiveScene() {
    return Runtime::Instance().activeScene();
}

void SceneManager::AddSceneLoaded(const Base::Delegate<void(Scene&)>& listener) {
    auto& list = Runtime::Instance().sceneLoaded();
    // Removing an equal listener first means it is told once per load; adding it again moves it to
    // the end of the calling order.
    std::erase(list, listener);
    list.push_back(listener);
}

void SceneManager::RemoveSceneLoaded(const Base::Delegate<void(Scene&)>& listener) {
    std::erase(Runtime::Instance().sceneLoaded(), listener);
}

} // namespace Engine
