/*
 * Holds a name and the owning list of root objects, which GameObject, Runtime and Transform edit
 * directly as friends. Children belong to their parents, so freeing a scene frees whole trees.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"

namespace Engine {

// A loaded scene: owns its root objects.
class KX_API Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const noexcept { return name_; }
    std::vector<GameObject*> GetRootGameObjects() const;
    std::size_t rootCount() const noexcept { return roots_.size(); }

private:
    friend class GameObject;
    friend class Runtime;
    friend class Transform;

    std::string name_;
    // The position here is the root's sibling index.
    std::vector<std::unique_ptr<GameObject>> roots_;
};

} // namespace Engine
