#pragma once
// Plays `sprites` on its object's sprite renderer at `fps` frames per second from each enabling. The
// shown frame follows the time since enabling (modulo the frame count); without `loop` it stops once a
// frame lands on the last sprite.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace Engine {
class Sprite;
class SpriteRenderer;
} // namespace Engine

namespace KX {

class KX_API FrameAnimtion : public Engine::Behaviour {
public:
    std::vector<std::shared_ptr<Engine::Sprite>> sprites;
    bool loop = false;
    std::int32_t fps = 30;
    // False once a run without `loop` has reached its last frame.
    bool playing = true;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    float frameTime = 0.0f;
    float stateTime = 0.0f;
    std::int32_t frameIndex = -1;
    Engine::Ref<Engine::SpriteRenderer> spriteRenderer;
};

} // namespace KX
