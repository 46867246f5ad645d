#pragma once
// A finite state machine over integer state ids for one owner object. `Transition` ignores a move to the
// current state; `Play` always leaves and re-enters.
#include <cstdint>
#include <map>
#include <memory>

#include "framework/core/BaseState.h"
#include "framework/core/FrameInterfaces.h"
#include "framework/core/Log.h"
#include "platform/base/Errors.h"
#include "platform/base/Format.h"

namespace KX {

template <class T> class FSM : public IUpdate {
public:
    explicit FSM(T* owner) : behaviour(owner) {}

    template <class S> void AddState(std::int32_t stateType) {
        AddState<S>(stateType, std::make_shared<S>());
    }

    // The state learns its id and owner even when the id is taken and it is turned away.
    template <class S> void AddState(std::int32_t stateType, std::shared_ptr<S> state) {
        static_assert(std::is_base_of_v<BaseState<T>, S>);
        if (!state) throw Base::ArgumentNullException("Value cannot be null. (Parameter 'state')");
        state->SetStateType(stateType);
        state->SetBehaviour(behaviour);
        if (!states.try_emplace(stateType, std::move(state)).second)
            Log::defaultLog().Error(Base::Format("已经存在相同状态  {}", stateType));
    }

    template <class S> S* GetState(std::int32_t stateType) const {
        const auto it = states.find(stateType);
        return it == states.end() ? nullptr : dynamic_cast<S*>(it->second.get());
    }

    void Transition(std::int32_t stateType) {
        BaseState<T>* next = Find(stateType);
        if (next && next != curState) Enter(next);
    }

    void Play(std::int32_t stateType) {
        if (BaseState<T>* next = Find(stateType)) Enter(next);
    }

    void OnUpdate(float deltaTime) override {
        if (curState) curState->OnUpdate(deltaTime);
    }

    void OnFixedUpdate() {
        if (curState) curState->OnFixedUpdate();
    }

    // Tells every state to release what it holds; no state is exited and all stay registered.
    void Dispose() {
        for (const auto& [stateType, state] : states)
            state->Dispose();
        curState = nullptr;
    }

    BaseState<T>* curState = nullptr;
    std::map<std::int32_t, std::shared_ptr<BaseState<T>>> states;
    T* behaviour;

private:
    BaseState<T>* Find(std::int32_t stateType) const {
        const auto it = states.find(stateType);
        if (it != states.end()) return it->second.get();
        Log::defaultLog().Error(Base::Format("状态不存在 {}", stateType));
        return nullptr;
    }

    void Enter(BaseState<T>* next) {
        if (curState) curState->OnExit();
        curState = next;
        curState->OnEnter();
    }
};

} // namespace KX
