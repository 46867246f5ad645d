#pragma once
// The listeners of one UI event. `UIEventBase<>` holds listeners without arguments, `UIEventBase<T>`
// listeners taking one `T`. A listener is held at most once: adding it again moves it to the end;
// removing takes the last equal one. The list is replaced as a whole by compare-and-swap, so concurrent
// changes are never lost; invoking calls the list as it stood when the call began, and an exception
// from a listener leaves `Invoke` at once.
#include "framework/core/ListenerList.h"
#include "platform/base/Delegate.h"

namespace KX {

template <class T = void> class UIEventBase {
public:
    using Callback = Base::Delegate<void(T)>;

    virtual ~UIEventBase() = default;

    virtual void AddListener(const Callback& listener) { action.Add(listener); }
    void RemoveListener(const Callback& listener) { action.Remove(listener); }
    void RemoveAllListeners() { action.Clear(); }
    void Invoke(T arg) const {
        if (const auto list = action.Read())
            for (const auto& listener : *list)
                listener(arg);
    }
    std::int32_t ListenerCount() const { return action.Count(); }

protected:
    ListenerList<Callback> action;
};

template <> class UIEventBase<void> {
public:
    using Callback = Base::Delegate<void()>;

    virtual ~UIEventBase() = default;

    virtual void AddListener(const Callback& listener) { action.Add(listener); }
    void RemoveListener(const Callback& listener) { action.Remove(listener); }
    void RemoveAllListeners() { action.Clear(); }
    void Invoke() const {
        if (const auto list = action.Read())
            for (const auto& listener : *list)
                listener();
    }
    std::int32_t ListenerCount() const { return action.Count(); }

protected:
    ListenerList<Callback> action;
};

} // namespace KX
