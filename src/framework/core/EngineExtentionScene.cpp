/*
 * Resets, layers and parents scene objects through direct calls on the engine's objects; only the
 * parenting function checks its pointers for null.
 */
#include "framework/core/EngineExtentionScene.h"

namespace KX::EngineExtention {

void ResetLocal(Engine::Transform* transform) {
    transform->SetLocalPosition(Engine::Vector3::zero());
    transform->SetLocalRotation(Engine::Quaternion::identity());
    transform->SetLocalScale(Engine::Vector3::one());
}

void SetLayer(Engine::GameObject* gameObject, std::int32_t layer, bool withChild) {
    gameObject->SetLayer(layer);
    if (!withChild) return;
    // Depth first; passing true on keeps the recursion going below the direct children.
    for (const auto& child : gameObject->children())
        SetLayer(child.get(), layer, true);
}

void SetParentAndNormallizeLocalTransform(Engine::Transform* self, Engine::Transform* parent) {
    if (!self || !parent) return;
    self->SetParent(parent, false);
    self->SetLocalPosition(Engine::Vector3::zero());
    self->SetLocalRotation(Engine::Quaternion::identity());
}

} // namespace KX::EngineExtention
