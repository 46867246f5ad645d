#pragma once
// Sits on the root of an effect: each time it is enabled it hides the effect's mesh renderers and
// effect animations, shows them after `delay` seconds of game time (restarting every animation at its
// start values), and hides them again `lifeTime` seconds later. Disabling abandons a pending step.
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Object.h"

namespace Engine {
class MeshRenderer;
}

namespace KX {

class EffectAnimation;

class KX_API AutoShowAndHide : public Engine::Behaviour {
public:
    float delay = 0.0f;
    float lifeTime = 10.0f;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    Engine::Coroutine Show();
    Engine::Coroutine Hide();
    void SetShown(bool shown);

    // Collected once, from the object and its active descendants.
    std::vector<Engine::Ref<Engine::MeshRenderer>> meshRenderers;
    std::vector<Engine::Ref<EffectAnimation>> effectAnimations;
};

} // namespace KX
