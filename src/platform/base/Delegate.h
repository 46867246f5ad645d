#pragma once
// A callable with an identity, so listener lists can find and remove an equal one again.
// Two delegates are equal when they call the same member function on the same object, or the same free
// function. Any other callable (a lambda) gets a fresh identity token when wrapped; copies of that
// delegate share the token, and keeping one is how such a listener is removed later.
// Member and free functions are called directly, without a type-erased wrapper.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Base {

template <class Signature> class Delegate;

template <class R, class... Args> class Delegate<R(Args...)> {
public:
    Delegate() = default;

    template <class T> Delegate(T* target, R (T::*method)(Args...)) { BindMember<T>(target, method); }

    template <class T> Delegate(const T* target, R (T::*method)(Args...) const) {
        BindMember<const T>(target, method);
    }

    Delegate(R (*function)(Args...)) {
        identity_.kind = Kind::Free;
        Store(function);
        invoke_ = [](const Delegate& d, Args... a) -> R {
            return d.template Load<R (*)(Args...)>()(std::forward<Args>(a)...);
        };
    }

    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, Delegate> && std::is_invocable_r_v<R, F&, Args...> &&
             !std::is_pointer_v<std::decay_t<F>> && !std::is_function_v<std::remove_reference_t<F>>)
        Delegate(F&& callable)
        : callable_(std::forward<F>(callable)) {
        identity_.kind = Kind::Token;
        identity_.token = NextToken();
        invoke_ = [](const Delegate& d, Args... a) -> R { return d.callable_(std::forward<Args>(a)...); };
    }

    R operator()(Args... args) const { return invoke_(*this, std::forward<Args>(args)...); }
    explicit operator bool() const noexcept { return invoke_ != nullptr; }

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

    template <class Pointer> void Store(Pointer p) {
        static_assert(sizeof(Pointer) <= sizeof(Identity::code));
        std::memcpy(identity_.code, &p, sizeof(Pointer));
    }
    template <class Pointer> Pointer Load() const {
        Pointer p;
        std::memcpy(&p, identity_.code, sizeof(Pointer));
        return p;
    }

    template <class T, class Method> void BindMember(T* target, Method method) {
        identity_.kind = Kind::Member;
        identity_.target = target;
        identity_.type = &typeid(T);
        Store(method);
        invoke_ = [](const Delegate& d, Args... a) -> R {
            T* self = static_cast<T*>(const_cast<void*>(d.identity_.target));
// GCC 12 at -O2 follows the virtual-call branch of a member-function pointer into small objects and
// warns of a vtable read that cannot happen for a non-virtual method.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
            return (self->*d.template Load<Method>())(std::forward<Args>(a)...);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        };
    }

    static std::uint64_t NextToken() noexcept {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    R (*invoke_)(const Delegate&, Args...) = nullptr;
    std::function<R(Args...)> callable_;
    Identity identity_;
};

} // namespace Base
