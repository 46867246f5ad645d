#pragma once
// A callable with an identity, so listener lists can find and remove an equal one again.
// Two delegates are equal when they call the same member function on the same object, or the same free
// function. Any other callable (a lambda) gets a fresh identity token when wrapped; copies of that
// delegate share the token, and keeping one is how such a listener is removed later.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <typeinfo>
#include <utility>

namespace Base {

template <class Signature> class Delegate;

template <class R, class... Args> class Delegate<R(Args...)> {
public:
    Delegate() = default;

    template <class T>
    Delegate(T* target, R (T::*method)(Args...))
        : call_([target, method](Args... a) -> R { return (target->*method)(std::forward<Args>(a)...); }) {
        identity_.kind = Kind::Member;
        identity_.target = target;
        identity_.type = &typeid(T);
        static_assert(sizeof(method) <= sizeof(identity_.code));
        std::memcpy(identity_.code, &method, sizeof(method));
    }

    template <class T>
    Delegate(const T* target, R (T::*method)(Args...) const)
        : call_([target, method](Args... a) -> R { return (target->*method)(std::forward<Args>(a)...); }) {
        identity_.kind = Kind::Member;
        identity_.target = target;
        identity_.type = &typeid(T);
        static_assert(sizeof(method) <= sizeof(identity_.code));
        std::memcpy(identity_.code, &method, sizeof(method));
    }

    Delegate(R (*function)(Args...)) : call_(function) {
        identity_.kind = Kind::Free;
        static_assert(sizeof(function) <= sizeof(identity_.code));
        std::memcpy(identity_.code, &function, sizeof(function));
    }

    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> && std::is_invocable_r_v<R, F&, Args...> &&
             !std::is_pointer_v<std::decay_t<F>> && !std::is_function_v<std::remove_reference_t<F>>)
        Delegate(F&& callable)
        : call_(std::forward<F>(callable)) {
        identity_.kind = Kind::Token;
        identity_.token = NextToken();
    }

    R operator()(Args... args) const { return call_(std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return static_cast<bool>(call_); }

    friend bool operator==(const Delegate& a, const Delegate& b) noexcept {
        return a.identity_ == b.identity_;
    }

private:
    enum class Kind : std::uint8_t { Empty, Member, Free, Token };

    struct Identity {
        Kind kind = Kind::Empty;
        const void* target = nullptr;
        const std::type_info* type = nullptr;
        std::uint64_t token = 0;
        alignas(void*) unsigned char code[2 * sizeof(void*)] = {};

        friend bool operator==(const Identity& a, const Identity& b) noexcept {
            if (a.kind != b.kind || a.target != b.target || a.token != b.token) return false;
            if ((a.type == nullptr) != (b.type == nullptr)) return false;
            if (a.type && *a.type != *b.type) return false;
            return std::memcmp(a.code, b.code, sizeof(a.code)) == 0;
        }
    };

    static std::uint64_t NextToken() noexcept {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    std::function<R(Args...)> call_;
    Identity identity_;
};

} // namespace Base
