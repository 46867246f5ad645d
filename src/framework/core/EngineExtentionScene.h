#pragma once
// The scene-object operations of EngineExtention.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"

namespace KX::EngineExtention {

template <class T> T* GetOrAddComponent(Engine::GameObject* gameObject) {
    if (auto* existing = gameObject->GetComponent<T>()) return existing;
    return gameObject->AddComponent<T>();
}

// Local position zero, rotation identity, scale one.
KX_API void ResetLocal(Engine::Transform* transform);

// With `withChild`, every object of the subtree gets the layer too, inactive ones included.
KX_API void SetLayer(Engine::GameObject* gameObject, std::int32_t layer, bool withChild);

// Parents `self` under `parent` without keeping its world placement, then zeroes its local position and
// rotation (the scale stays). Does nothing when either is missing.
KX_API void SetParentAndNormallizeLocalTransform(Engine::Transform* self, Engine::Transform* parent);

} // namespace KX::EngineExtention
