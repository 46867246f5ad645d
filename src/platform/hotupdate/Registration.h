#pragma once
// How a code image tells the runtime what it holds. Each image defines its one registration entry:
//
//     KX_HOTUPDATE_ENTRY(types) {
//         types.Add<Game>("", "Game")
//             .Property("Instance", &Game::Instance)
//             .Method("RegisterModulesAsync", &Game::RegisterModulesAsync);
//     }
//
// A class-wide property is a static function without parameters; a method is a member function. A value
// of a declared class type (returned by reference or pointer) travels as a pointer to the object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/base/InterfaceVersion.h"
#include "platform/hotupdate/Type.h"

namespace HotUpdate {

namespace detail {

template <class R> Value ToValue(R&& result) {
    using Plain = std::remove_cvref_t<R>;
    if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<Plain>)
        return Value(const_cast<Plain*>(&result));
    else
        return Value(Plain(std::forward<R>(result)));
}

template <class... A, std::size_t... I>
std::tuple<std::decay_t<A>...> TakeArguments(const MethodInfo& method, std::vector<Value>& arguments,
                                             std::index_sequence<I...>) {
    if (arguments.size() != sizeof...(A) ||
        ((std::any_cast<std::decay_t<A>>(&arguments[I]) == nullptr) || ...))
        ThrowArgumentMismatch(method, arguments);
    return {std::move(*std::any_cast<std::decay_t<A>>(&arguments[I]))...};
}

} // namespace detail

template <class T> class TypeBuilder {
public:
    explicit TypeBuilder(Type& type) : type_(type) {}

    template <class R> TypeBuilder& Property(std::string name, R (*getter)()) {
        type_.AddProperty(std::move(name), [getter] { return detail::ToValue<R>(getter()); });
        return *this;
    }

    template <class R, class... A> TypeBuilder& Method(std::string name, R (T::*method)(A...)) {
        type_.AddMethod(std::move(name), {std::type_index(typeid(std::decay_t<A>))...},
                        [method](const MethodInfo& info, const Value& target, std::vector<Value>& arguments) {
                            T* object = *std::any_cast<T*>(&target);
                            auto taken = detail::TakeArguments<A...>(info, arguments,
                                                                     std::index_sequence_for<A...>{});
                            if constexpr (std::is_void_v<R>) {
                                std::apply([&](auto&&... a) { (object->*method)(std::move(a)...); }, taken);
                                return Value();
                            } else {
                                return std::apply(
                                    [&](auto&&... a) {
                                        return detail::ToValue<R>((object->*method)(std::move(a)...));
                                    },
                                    taken);
                            }
                        });
        return *this;
    }

private:
    Type& type_;
};

// What the registration entry is given.
class KX_API TypeRegistry {
public:
    virtual ~TypeRegistry() = default;

    // Declares T under `nameSpace` (empty for global scope) and `name`.
    template <class T> TypeBuilder<T> Add(std::string nameSpace, std::string name) {
        return TypeBuilder<T>(NewType(std::move(nameSpace), std::move(name), typeid(T*)));
    }

protected:
    virtual Type& NewType(std::string nameSpace, std::string name, std::type_index objectType) = 0;
};

// The one symbol the runtime looks for in a code image.
inline constexpr const char* RegistrationEntryName = "KXHotUpdateRegister";

// The entry's ELF note: owner "KX", this type, and the interface version as a 4-byte word. A note is
// read from the image's bytes, so the version is checked before the loader runs anything of the image.
inline constexpr const char* InterfaceNoteOwner = "KX";
inline constexpr uint32_t InterfaceNoteType = 0x4b5801;

} // namespace HotUpdate

#define KX_HOTUPDATE_STRING(x) #x
#define KX_HOTUPDATE_NOTE(version)                                                                           \
    __asm__(".pushsection .note.kx.interface,\"a\",%note\n"                                                 \
            ".balign 4\n.long 3\n.long 4\n.long 0x4b5801\n.asciz \"KX\"\n.balign 4\n"                      \
            ".long " KX_HOTUPDATE_STRING(version) "\n.popsection");

#define KX_HOTUPDATE_ENTRY(registry)                                                                         \
    KX_HOTUPDATE_NOTE(KX_INTERFACE_VERSION)                                                                  \
    extern "C" __attribute__((visibility("default"))) void KXHotUpdateRegister(                              \
        ::HotUpdate::TypeRegistry& registry)
