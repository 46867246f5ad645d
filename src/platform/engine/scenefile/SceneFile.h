#pragma once
// Object trees described in JSON (the format is documented with the project's file formats): names,
// active flags, layers, placements, components by registered type name with their fields, children.
// Loading builds every object and component first, then sets the fields (so references may point
// anywhere in the file), then activates the roots, so components wake with their fields set.
// A file that cannot be read, or describes something unknown, is a format error naming the place;
// nothing of it is left in the scene.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/Export.h"

namespace Engine {

class GameObject;
class Transform;

class KX_API SceneFile {
public:
    // Builds the objects under `parent` (null: as roots of the active scene); returns the new roots.
    static std::vector<GameObject*> Load(const nlohmann::json& document, Transform* parent = nullptr,
                                         const std::string& source = "scene");
    static std::vector<GameObject*> LoadText(std::string_view text, Transform* parent = nullptr,
                                             const std::string& source = "scene");
    static std::vector<GameObject*> LoadFile(const std::filesystem::path& file, Transform* parent = nullptr);

    // Registers a scene whose builder loads `file`, so `SceneManager::LoadScene(sceneName)` shows it.
    static void Register(std::string sceneName, std::filesystem::path file);

    // The engine's own component types and their fields; done once, and by every load.
    static void RegisterEngineTypes();
};

} // namespace Engine
