#include "framework/effects/UIAnimation.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/ui/Image.h"

namespace KX {

void UIAnimation::SetFrames(std::span<const std::shared_ptr<Engine::Sprite>> frames) {
    lstFrames.insert(lstFrames.end(), frames.begin(), frames.end());
    SetFrame(0);
}

void UIAnimation::Replay() {
    playing = true;
    stateTime = 0.0f;
}

void UIAnimation::ClearCacheFrames() {
    lstFrames.clear();
}

void UIAnimation::Start() {
    image = GetComponent<Engine::Image>();
    SetFrame(0);
}

void UIAnimation::Update() {
    if (!playing || lstFrames.empty()) return;
    // A long frame (a hitch, a load) must not skip frames of the animation.
    stateTime += std::min(Engine::Time::deltaTime(), 0.033f);
    const auto count = static_cast<std::int32_t>(lstFrames.size());
    std::int32_t index = Engine::Mathf::ToInt32Saturating(stateTime / duration) % count;
    if (index < 0) index += count;
    if (index != nowFrame) {
        nowFrame = index;
        SetFrame(index);
    }
    if (!loop && index == count - 1) {
        playing = false;
        if (animFinish) animFinish();
    }
}

void UIAnimation::SetFrame(std::int32_t index) {
    // Frames may be given before the image is taken at start; start shows the first one.
    if (!image || index >= static_cast<std::int32_t>(lstFrames.size())) return;
    image->SetSprite(lstFrames[index]);
}

} // namespace KX
