/*
 * Switches a behaviour on and off and ties its coroutines to it. The enableCalled_ flag is shared
 * with the activation code in GameObject, so OnEnable and OnDisable alternate whichever side
 * triggers them. The Runtime's scheduler holds the coroutines with this behaviour as their owner.
 */
#include "platform/engine/core/Behaviour.h"

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/log/Debug.h"

namespace Engine {

Behaviour::~Behaviour() {
    Runtime::Instance().coroutines().StopAll(this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && gameObject() && gameObject()->activeInHierarchy();
}

void Behaviour::SetEnabled(bool value) {
    KX_ASSERT_MAIN_THREAD();
    if (enabled_ == value) return;
    enabled_ = value;
    // On an inactive object only the flag changes; Awaken reads it once the object becomes active.
    if (!gameObject() || !gameObject()->activeInHierarchy()) return;
    if (value && !enableCalled_) {
        // Set before the callback, so an OnEnable that calls SetEnabled(false) gets its OnDisable
        // at once.
        enableCalled_ = true;
        Runtime::Call([this] { OnEnable(); });
        if (!started_) Runtime::Instance().QueueStart(this);
    } else if (!value && enableCalled_) {
        enableCalled_ = false;
        Runtime::Call([this] { OnDisable(); });
    }
}

CoroutineHandle Behaviour::StartCoroutine(Coroutine coroutine) {
    if (!gameObject() || !gameObject()->activeInHierarchy()) {
        Debug::LogError("Coroutine couldn't be started because the game object '" + name() +
                        "' is inactive!");
        return {};
    }
    return Runtime::Instance().coroutines().Start(this, std::move(coroutine));
}

void Behaviour::StopCoroutine(const CoroutineHandle& handle) {
    Runtime::Instance().coroutines().Stop(handle);
}

void Behaviour::StopAllCoroutines() {
    Runtime::Instance().coroutines().StopAll(this);
}

} // namespace Engine
