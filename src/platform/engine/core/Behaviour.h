#pragma once
// A component that receives the engine's lifecycle moments and may run resumable sequences.
#include "platform/base/Export.h"
#include "platform/engine/async/Coroutine.h"
#include "platform/engine/core/Component.h"

namespace Engine {

class KX_API Behaviour : public Component {
public:
    ~Behaviour() override;

    bool enabled() const noexcept { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool awoken() const noexcept { return awoken_; }
    Behaviour* AsBehaviour() noexcept override { return this; }

    // Runs the sequence at once up to its first wait; it resumes at step 4 of later frames. Owned by this
    // behaviour: it ends when stopped, when the object goes inactive, or when the behaviour is destroyed.
    CoroutineHandle StartCoroutine(Coroutine coroutine);
    void StopCoroutine(const CoroutineHandle& handle);
    void StopAllCoroutines();

    // Lifecycle moments, called by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationFocus(bool) {}

private:
    friend class GameObject;
    friend class Runtime;
    friend void Awaken(Behaviour*);

    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enableCalled_ = false; // OnEnable ran and OnDisable has not yet
};

} // namespace Engine
