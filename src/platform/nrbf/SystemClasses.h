#pragma once
// What the reader knows of the system library's classes: generic type names, the boxed primitives, and
// the member types of the collections, which the serializer may write without member types.
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/nrbf/Enums.h"
#include "platform/nrbf/Objects.h"

namespace Nrbf::SystemClasses {

// "System.Collections.Generic.List`1[[System.Int32, mscorlib, ...]]" -> "System.Collections.Generic.List`1"
// with the arguments' type names, {"System.Int32"}. None for a name that is not a generic instance (or
// has more arguments than any class the reader knows).
struct KX_API GenericName {
    static constexpr std::size_t MaxArguments = 8;
    std::string_view name;
    std::array<std::string_view, MaxArguments> arguments{};
    std::size_t count = 0;
};
KX_API std::optional<GenericName> ParseGeneric(std::string_view className);

// "System.Int32" -> Int32; none for a type name that is not one of the primitive types.
KX_API std::optional<PrimitiveType> PrimitiveOf(std::string_view typeName);

// The boxed form of a primitive at the root of a payload: class "System.Int32" with one member "m_value".
KX_API bool IsBoxedPrimitive(const ClassObject& object);

// Dictionary<int, object>, the root class of an eager config table.
KX_API bool IsIntObjectDictionary(std::string_view className);

KX_API bool IsList(std::string_view className);
KX_API bool IsDictionary(std::string_view className);

// Fills the member types of a system class written without them. False for a class (or a member) whose
// layout the reader does not know.
KX_API bool MemberTypes(std::string_view className, std::span<const std::string_view> members,
                        std::span<TypeInfo> out);

} // namespace Nrbf::SystemClasses
