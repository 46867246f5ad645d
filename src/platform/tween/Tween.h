#pragma once
// One value tween: a float runs from `from` to `to` over `duration` seconds of game time, shaped by an
// easing, and every update hands the current value to a callback. The engine's frame loop ticks every
// running tween once per frame, after the behaviours' updates. A tween linked to an engine object stops
// when that object is destroyed, so its callback never reaches a dead object.
//
// The default easing is `OutQuad` (fast start, gentle end): a splash that grows by a tenth settles
// softly instead of stopping abruptly.
#include <functional>
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"

namespace Tween {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };

inline constexpr Ease DefaultEase = Ease::OutQuad;

// The eased fraction for a time fraction `t` from 0 to 1 (clamped).
KX_API float Evaluate(Ease ease, float t);

class KX_API Tweener {
public:
    using UpdateCallback = std::function<void(float value)>;

    Tweener(float from, float to, float duration, Ease ease, UpdateCallback onUpdate);

    float value() const noexcept { return value_; }
    float elapsed() const noexcept { return elapsed_; }
    bool IsPlaying() const noexcept { return playing_; }
    // Ends the tween where it is; no further update is made.
    void Kill() noexcept { playing_ = false; }
    // The tween stops once `target` is destroyed.
    Tweener& SetLink(const Engine::Object* target);

    // Advances by `deltaTime` seconds and reports the new value; the last update reports `to` exactly.
    void Tick(float deltaTime);

private:
    float from_, to_, duration_;
    Ease ease_;
    UpdateCallback onUpdate_;
    float elapsed_ = 0.0f;
    float value_;
    bool playing_ = true;
    bool linked_ = false;
    Engine::Ref<const Engine::Object> link_;
};

// Starts a tween ticked by the frame loop from the next frame on.
KX_API std::shared_ptr<Tweener> To(float from, float to, float duration, Tweener::UpdateCallback onUpdate,
                                   Ease ease = DefaultEase);

// Tweens still running; for tests and tools.
KX_API std::size_t PlayingCount();

} // namespace Tween
