#pragma once
// The event of a UI widget (a value changed, an edit ended): listeners in the order they were added,
// the same listener possibly more than once. Invoking calls the list as it stood when the call began.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/base/Delegate.h"

namespace Engine {

template <class... Args> class UIEvent {
public:
    using Listener = Base::Delegate<void(Args...)>;

    void AddListener(const Listener& listener) {
        auto next = Copy();
        next->push_back(listener);
        listeners_ = std::move(next);
    }
    // Takes out every registration equal to `listener`.
    void RemoveListener(const Listener& listener) {
        if (!listeners_) return;
        auto next = Copy();
        std::erase(*next, listener);
        listeners_ = next->empty() ? nullptr : std::move(next);
    }
    void RemoveAllListeners() { listeners_ = nullptr; }
    std::size_t GetListenerCount() const { return listeners_ ? listeners_->size() : 0; }

    void Invoke(Args... args) const {
        const auto snapshot = listeners_;
        if (!snapshot) return;
        for (const auto& listener : *snapshot)
            listener(args...);
    }

private:
    std::shared_ptr<std::vector<Listener>> Copy() const {
        return listeners_ ? std::make_shared<std::vector<Listener>>(*listeners_)
                          : std::make_shared<std::vector<Listener>>();
    }

    std::shared_ptr<const std::vector<Listener>> listeners_;
};

} // namespace Engine
