#pragma once
// Scenes are registered by name with a builder that makes their objects. Loading one replaces the
// active scene at the end of the frame; objects kept with `DontDestroyOnLoad` stay.
#include <functional>
#include <string>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"

namespace Engine {

class Scene;

class KX_API SceneManager {
public:
    using Builder = std::function<void(Scene& scene)>;

    static void RegisterScene(std::string name, Builder builder);
    static bool HasScene(const std::string& name);
    static void LoadScene(const std::string& name);
    static Scene& GetActiveScene();

    // Told after a scene has been built, with the new scene.
    static void AddSceneLoaded(const Base::Delegate<void(Scene&)>& listener);
    static void RemoveSceneLoaded(const Base::Delegate<void(Scene&)>& listener);
};

} // namespace Engine
