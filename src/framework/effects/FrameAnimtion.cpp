/*
 * Derives the sprite from accumulated time instead of stepping a counter, so a slow frame skips
 * sprites and the speed holds. OnEnable restarts the clock and Update picks the sprite.
 */
#include "framework/effects/FrameAnimtion.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/render/SpriteRenderer.h"
#include "platform/engine/time/Time.h"

namespace KX {

void FrameAnimtion::Awake() {
    spriteRenderer = GetComponent<Engine::SpriteRenderer>();
}

void FrameAnimtion::OnEnable() {
    playing = true;
    // Read here only, so a changed `fps` takes effect at the next enabling.
    frameTime = 1.0f / static_cast<float>(fps);
    stateTime = 0.0f;
    frameIndex = -1;
    if (!spriteRenderer) return;
    spriteRenderer->SetEnabled(true);
    if (!sprites.empty()) spriteRenderer->SetSprite(sprites.front());
}

void FrameAnimtion::Update() {
    if (!playing || sprites.empty()) return;
    stateTime += Engine::Time::deltaTime();
    const auto count = static_cast<std::int32_t>(sprites.size());
    // At 10 fps with 4 sprites, 0.52 seconds gives 5, and 5 % 4 shows sprite 1.
    std::int32_t index = Engine::Mathf::ToInt32Saturating(stateTime / frameTime) % count;
    // A negative frame rate would count backwards; it must not index before the first sprite.
    if (index < 0) index += count;
    if (index != frameIndex) {
        frameIndex = index;
        if (spriteRenderer) spriteRenderer->SetSprite(sprites[index]);
    }
    if (!loop && frameIndex == count - 1) playing = false;
}

} // namespace KX
