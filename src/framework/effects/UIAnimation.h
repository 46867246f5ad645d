#pragma once
// Plays frames on its object's UI image, `Duration` seconds each, advancing by at most 0.033 seconds per
// frame. Frame sets added with `SetFrames` play one after another; without `Loop` the run stops on the
// last frame and calls `animFinish`. `Replay` starts the clock again.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace Engine {
class Image;
class Sprite;
} // namespace Engine

namespace KX {

class KX_API UIAnimation : public Engine::Behaviour {
public:
    std::function<void()> animFinish;

    // Appends to the frames already held (`ClearCacheFrames` first to replace them) and shows the first.
    void SetFrames(std::span<const std::shared_ptr<Engine::Sprite>> frames);
    void Replay();
    void ClearCacheFrames();

    float Duration() const noexcept { return duration; }
    void SetDuration(float value) { duration = value; }
    bool Playing() const noexcept { return playing; }
    void SetPlaying(bool value) { playing = value; }
    bool Loop() const noexcept { return loop; }
    void SetLoop(bool value) { loop = value; }

    void Start() override;
    void Update() override;

private:
    void SetFrame(std::int32_t index);

    std::vector<std::shared_ptr<Engine::Sprite>> lstFrames;
    Engine::Ref<Engine::Image> image;
    float duration = 0.1f;
    float stateTime = 0.0f;
    bool loop = false;
    std::int32_t nowFrame = 0;
    bool playing = true;
};

} // namespace KX
