#pragma once
// Named event buses: listeners registered per integer event id, raised with `Dispatch`. `EventSystem<>`
// carries no payload, `EventSystem<T>` one `T`. The process-wide buses are `EventSystem<>::Default()`
// (text payload, named "Default") and `EventSystem<>::DefaultInt()` (32-bit integer, "DefaultInt").
// A bus's id map is for the main thread; only the listener list of one id is safe across threads.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "framework/core/EventBase.h"
#include "platform/base/Export.h"
#include "platform/engine/async/MainThread.h"

namespace KX {

template <class T = void> class EventSystem;

namespace detail {

template <class T> class EventBus {
public:
    using Entry = EventBase<T>;
    using Callback = typename Entry::Callback;

    const std::string& name() const noexcept { return name_; }

    void AddListener(std::int32_t eventType, const Callback& callBack) {
        KX_ASSERT_MAIN_THREAD();
        auto& entry = dicEvents[eventType];
        if (!entry) entry = std::make_unique<Entry>();
        entry->AddListener(callBack);
    }
    void RemoveListener(std::int32_t eventType, const Callback& callBack) {
        KX_ASSERT_MAIN_THREAD();
        const auto it = dicEvents.find(eventType);
        if (it == dicEvents.end()) return;
        it->second->RemoveListener(callBack);
        if (it->second->EventCount() == 0) dicEvents.erase(it);
    }
    void RemoveAllListener() {
        KX_ASSERT_MAIN_THREAD();
        dicEvents.clear();
    }
    std::size_t EventTypeCount() const noexcept { return dicEvents.size(); }

protected:
    explicit EventBus(std::string strName) : name_(std::move(strName)) {}

    // Invoking reads the entry's list once and touches the entry no more, so a listener may remove the
    // last listener of the id being raised (and with it the entry) safely.
    const Entry* Find(std::int32_t eventType) const {
        KX_ASSERT_MAIN_THREAD();
        const auto it = dicEvents.find(eventType);
        return it == dicEvents.end() ? nullptr : it->second.get();
    }

private:
    std::string name_;
    std::unordered_map<std::int32_t, std::unique_ptr<Entry>> dicEvents;
};

} // namespace detail

template <class T> class EventSystem : public detail::EventBus<T> {
public:
    static std::shared_ptr<EventSystem> Create(std::string strName) {
        return std::shared_ptr<EventSystem>(new EventSystem(std::move(strName)));
    }
    void Dispatch(std::int32_t eventType, T userData) const {
        if (const auto* entry = this->Find(eventType)) entry->Invoke(std::move(userData));
    }

private:
    using detail::EventBus<T>::EventBus;
};

template <> class KX_API EventSystem<void> : public detail::EventBus<void> {
public:
    static std::shared_ptr<EventSystem> Create(std::string strName) {
        return std::shared_ptr<EventSystem>(new EventSystem(std::move(strName)));
    }
    void Dispatch(std::int32_t eventType) const {
        if (const auto* entry = Find(eventType)) entry->Invoke();
    }

    static EventSystem<std::string>& Default();
    static EventSystem<std::int32_t>& DefaultInt();

private:
    using detail::EventBus<void>::EventBus;
};

} // namespace KX
