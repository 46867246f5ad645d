#pragma once
// An ordered list of listeners that is replaced as a whole on every change, by compare-and-swap, so
// concurrent adds and removes never lose each other's change and a reader always sees one whole list.
// A listener is held at most once: adding it again moves it to the end; removing takes the last equal one.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/AtomicSharedPtr.h"

namespace KX {

template <class Listener> class ListenerList {
public:
    using List = std::vector<Listener>;
    using Snapshot = std::shared_ptr<const List>;

    void Add(const Listener& listener) {
        Change([&](List& list) {
            Erase(list, listener);
            list.push_back(listener);
        });
    }
    void Remove(const Listener& listener) {
        Change([&](List& list) { Erase(list, listener); });
    }
    void Clear() { current_.store(nullptr); }

    // The current list, or null when empty.
    Snapshot Read() const { return current_.load(); }

    std::int32_t Count() const {
        const auto list = Read();
        return list ? static_cast<std::int32_t>(list->size()) : 0;
    }

private:
    static void Erase(List& list, const Listener& listener) {
        const auto last = std::find(list.rbegin(), list.rend(), listener);
        if (last != list.rend()) list.erase(std::next(last).base());
    }

    template <class Edit> void Change(Edit edit) {
        Snapshot seen = current_.load();
        for (;;) {
            auto next = seen ? std::make_shared<List>(*seen) : std::make_shared<List>();
            edit(*next);
            Snapshot replacement = next->empty() ? nullptr : Snapshot(std::move(next));
            if (current_.compare_exchange(seen, std::move(replacement))) return;
        }
    }

    Base::AtomicSharedPtr<const List> current_;
};

} // namespace KX
