/*
 * Marks its game object on waking to survive scene loads.
 */
#include "framework/effects/DontDestroyOnLoad.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

void DontDestroyOnLoad::Awake() {
    Engine::Object::DontDestroyOnLoad(gameObject());
}

} // namespace KX
