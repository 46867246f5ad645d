#pragma once
// A shared pointer that threads read and replace atomically, with compare-and-swap. GCC 12's
// std::atomic<std::shared_ptr> releases its internal lock with relaxed ordering after a load, so on a
// weakly ordered processor a reader's pointer read is not ordered before a writer's replacement; here
// the lock is released with release ordering. The lock is held only to copy or swap one pointer.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Base {

template <class T> class AtomicSharedPtr {
public:
    AtomicSharedPtr() = default;
    explicit AtomicSharedPtr(std::shared_ptr<T> value) : value_(std::move(value)) {}
    AtomicSharedPtr(const AtomicSharedPtr&) = delete;
    AtomicSharedPtr& operator=(const AtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const {
        Guard guard(locked_);
        return value_;
    }

    void store(std::shared_ptr<T> value) {
        {
            Guard guard(locked_);
            value_.swap(value);
        }
        // The old value is released outside the lock: its destructor may run arbitrary code.
    }

    // Replaces the value with `desired` if it still is `expected`; otherwise `expected` becomes the value
    // found. True when replaced.
    bool compare_exchange(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
        {
            Guard guard(locked_);
            if (value_ != expected) {
                expected = value_;
                return false;
            }
            value_.swap(desired);
        }
        return true;
    }

private:
    class Guard {
    public:
        explicit Guard(std::atomic_flag& flag) : flag_(flag) {
            while (flag_.test_and_set(std::memory_order_acquire))
                std::this_thread::yield();
        }
        ~Guard() { flag_.clear(std::memory_order_release); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic_flag& flag_;
    };

    mutable std::atomic_flag locked_;
    std::shared_ptr<T> value_;
};

} // namespace Base
