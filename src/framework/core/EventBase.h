#pragma once
// The listener list of one event id. `EventBase<>` holds listeners without arguments, `EventBase<T>`
// listeners taking one `T`. Invoking calls the list as it stood when the call began, in order.
#include <cstdint>

#include "framework/core/ListenerList.h"
#include "platform/base/Delegate.h"

namespace KX {

template <class T = void> class EventBase {
public:
    using Callback = Base::Delegate<void(T)>;

    virtual ~EventBase() = default;

    virtual void AddListener(const Callback& action) { Action.Add(action); }
    void RemoveListener(const Callback& action) { Action.Remove(action); }
    void RemoveAllListeners() { Action.Clear(); }
    void Invoke(T arg) const {
        if (const auto list = Action.Read())
            for (const auto& listener : *list)
                listener(arg);
    }
    std::int32_t EventCount() const { return Action.Count(); }

protected:
    ListenerList<Callback> Action;
};

template <> class EventBase<void> {
public:
    using Callback = Base::Delegate<void()>;

    virtual ~EventBase() = default;

    virtual void AddListener(const Callback& action) { Action.Add(action); }
    void RemoveListener(const Callback& action) { Action.Remove(action); }
    void RemoveAllListeners() { Action.Clear(); }
    void Invoke() const {
        if (const auto list = Action.Read())
            for (const auto& listener : *list)
                listener();
    }
    std::int32_t EventCount() const { return Action.Count(); }

protected:
    ListenerList<Callback> Action;
};

} // namespace KX
