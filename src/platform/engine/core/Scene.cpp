/*
 * Copies the root pointers into a fresh vector, so callers can destroy roots while walking it;
 * ownership stays here.
 */
#include "platform/engine/core/Scene.h"

#include "platform/engine/core/GameObject.h"

namespace Engine {

Scene::~Scene() = default;

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (const auto& root : roots_)
        out.push_back(root.get());
    return out;
}

} // namespace Engine
