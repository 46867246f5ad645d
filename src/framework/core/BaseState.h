#pragma once
// One state of an `FSM` whose owner is a `T`. The machine sets the owner and the state id when the state
// is added.
#include <cstdint>

#include "framework/core/FrameInterfaces.h"

namespace KX {

template <class T> class BaseState : public IUpdate {
public:
    T* Behaviour() const { return behaviour; }
    void SetBehaviour(T* value) { behaviour = value; }
    std::int32_t StateType() const { return stateType; }
    void SetStateType(std::int32_t value) { stateType = value; }
    // For the game's own states; the machine never looks at it.
    bool MotionFinish() const { return motionFinish; }
    void SetMotionFinish(bool value) { motionFinish = value; }

    virtual void OnEnter() = 0;
    void OnUpdate(float deltaTime) override = 0;
    virtual void OnFixedUpdate() {}
    virtual void OnExit() = 0;
    virtual void Dispose() {}

private:
    T* behaviour = nullptr;
    std::int32_t stateType = 0;
    bool motionFinish = false;
};

} // namespace KX
