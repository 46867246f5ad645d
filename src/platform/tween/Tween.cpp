/*
 * Moves float values over time and passes each new value to a callback. To puts a tween in a
 * shared list and registers a per-frame hook, which advances the listed tweens and then removes
 * those that have ended.
 */
#include "platform/tween/Tween.h"

#include <algorithm>
#include <vector>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/time/Time.h"

namespace Tween {

namespace {

std::vector<std::shared_ptr<Tweener>>& Playing() {
    static std::vector<std::shared_ptr<Tweener>> playing;
    return playing;
}

void TickAll() {
    // A copy: a callback may start or kill tweens.
    const auto tweens = Playing();
    const float deltaTime = Engine::Time::deltaTime();
    // Tweens started by a callback are only in the live list, so their first step comes next
    // frame.
    for (const auto& tween : tweens)
        Engine::Runtime::Call([&] { tween->Tick(deltaTime); });
    std::erase_if(Playing(), [](const auto& tween) { return !tween->IsPlaying(); });
}

} // namespace

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return t * (2.0f - t);
    // Both halves meet at 0.5; for example 0.25 gives 0.125 and 0.75 gives 0.875.
    case Ease::InOutQuad:
        return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    }
    return t;
}

Tweener::Tweener(float from, float to, float duration, Ease ease, UpdateCallback onUpdate)
    : from_(from), to_(to), duration_(duration), ease_(ease), onUpdate_(std::move(onUpdate)), value_(from) {}

Tweener& Tweener::SetLink(const Engine::Object* target) {
    // Tells a tween that was never linked from one whose target is gone. Linking null ends the
    // tween at its next tick, without an update.
    linked_ = true;
    link_ = target;
    return *this;
}

void Tweener::Tick(float deltaTime) {
    if (!playing_) return;
    if (linked_ && !link_) {
        playing_ = false;
        return;
    }
    elapsed_ += deltaTime;
    // A duration of zero or less ends on the first tick and never reaches the division below.
    const bool last = duration_ <= 0.0f || elapsed_ >= duration_;
    // The last step uses to_ itself, so overshoot and rounding don't show.
    value_ = last ? to_ : from_ + (to_ - from_) * Evaluate(ease_, elapsed_ / duration_);
    if (last) playing_ = false;
    if (onUpdate_) onUpdate_(value_);
}

std::shared_ptr<Tweener> To(float from, float to, float duration, Tweener::UpdateCallback onUpdate,
                            Ease ease) {
    auto tween = std::make_shared<Tweener>(from, to, duration, ease, std::move(onUpdate));
    Playing().push_back(tween);
    // Idempotent; also registers again on a runtime that was reset.
    Engine::Runtime::Instance().AddFrameHook(Engine::FramePhase::Update, &TickAll);
    return tween;
}

std::size_t PlayingCount() {
    // Ended tweens stay listed until the next tick, so the list's size would count too many.
    return static_cast<std::size_t>(
        std::count_if(Playing().begin(), Playing().end(), [](const auto& t) { return t->IsPlaying(); }));
}

} // namespace Tween
