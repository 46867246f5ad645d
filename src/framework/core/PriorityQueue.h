#pragma once
// A binary min-heap in array order: the children of i are 2i+1 and 2i+2. Elements order themselves with
// `CompareTo` (through the pointer when they are pointers). Equal elements come out in the order the sift
// rules give, not in the order they went in: callers may rely on that exact order.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Errors.h"

namespace KX {

template <class T> class PriorityQueue {
public:
    PriorityQueue() = default;

    const T& First() const {
        if (items.empty()) ThrowEmpty();
        return items[0];
    }
    // The backing array, in heap order.
    const std::vector<T>& Items() const { return items; }
    std::int32_t Count() const { return static_cast<std::int32_t>(items.size()); }
    bool Empty() const { return items.empty(); }

    void Push(T item) {
        items.push_back(std::move(item));
        SiftUp(0, items.size() - 1);
    }

    T Pop() {
        if (items.empty()) ThrowEmpty();
        T last = std::move(items.back());
        items.pop_back();
        if (items.empty()) return last;
        T top = std::move(items[0]);
        items[0] = std::move(last);
        SiftDown(0);
        return top;
    }

    static int CompareTo(const T& a, const T& b) {
        if constexpr (std::is_pointer_v<T>)
            return a->CompareTo(*b);
        else
            return a.CompareTo(b);
    }

private:
    [[noreturn]] static void ThrowEmpty() {
        throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
    }

    void SiftUp(std::size_t start, std::size_t pos) {
        T hold = std::move(items[pos]);
        while (pos > start) {
            const std::size_t parent = (pos - 1) / 2;
            if (CompareTo(items[parent], hold) <= 0) break;
            items[pos] = std::move(items[parent]);
            pos = parent;
        }
        items[pos] = std::move(hold);
    }

    void SiftDown(std::size_t pos) {
        const std::size_t count = items.size();
        T hold = std::move(items[pos]);
        std::size_t child = 2 * pos + 1;
        while (child < count) {
            if (child + 1 < count && CompareTo(items[child], items[child + 1]) > 0) ++child;
            if (CompareTo(hold, items[child]) <= 0) break;
            items[pos] = std::move(items[child]);
            pos = child;
            child = 2 * pos + 1;
        }
        items[pos] = std::move(hold);
    }

    std::vector<T> items;
};

} // namespace KX
