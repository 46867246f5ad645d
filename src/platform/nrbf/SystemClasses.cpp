/*
 * Works out the member types of system library classes from the class name, for payloads that
 * leave the types out. MemberTypes looks for a primitive first, then splits a generic name with
 * ParseGeneric, picks a layout by name and argument count, and has Fill type each member. The
 * remaining functions use the same table and parser to recognize boxed primitives, lists and
 * dictionaries.
 */
#include "platform/nrbf/SystemClasses.h"

#include <array>
#include <utility>

namespace Nrbf::SystemClasses {

namespace {

constexpr std::array<std::pair<std::string_view, PrimitiveType>, 15> Primitives{{
    {"System.Boolean", PrimitiveType::Boolean},
    {"System.Byte", PrimitiveType::Byte},
    {"System.Char", PrimitiveType::Char},
    {"System.Decimal", PrimitiveType::Decimal},
    {"System.Double", PrimitiveType::Double},
    {"System.Int16", PrimitiveType::Int16},
    {"System.Int32", PrimitiveType::Int32},
    {"System.Int64", PrimitiveType::Int64},
    {"System.SByte", PrimitiveType::SByte},
    {"System.Single", PrimitiveType::Single},
    {"System.TimeSpan", PrimitiveType::TimeSpan},
    {"System.DateTime", PrimitiveType::DateTime},
    {"System.UInt16", PrimitiveType::UInt16},
    {"System.UInt32", PrimitiveType::UInt32},
    {"System.UInt64", PrimitiveType::UInt64},
}};

// A member whose type is a type argument: raw when the argument is a primitive, a record otherwise.
TypeInfo OfArgument(std::string_view typeName) {
    // For a pair of System.Int32 and System.String, the key becomes a raw Int32 and the value a
    // default Object, since System.String is not in the table.
    if (auto p = PrimitiveOf(typeName)) return {BinaryType::Primitive, *p, {}, {}};
    return {};
}

TypeInfo Int32Member() {
    return {BinaryType::Primitive, PrimitiveType::Int32, {}, {}};
}

// The layout of one class: for each of its members, the member's type.
template <class Layout>
bool Fill(std::span<const std::string_view> members, std::span<TypeInfo> out, Layout layout) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto type = layout(members[i]);
        // One unknown member fails the whole class: raw values carry no type of their own, so a
        // wrong guess would misplace everything read after it.
        if (!type) return false;
        out[i] = *type;
    }
    return true;
}

} // namespace

std::optional<GenericName> ParseGeneric(std::string_view className) {
    const auto open = className.find('[');
    // The backtick must come before the first bracket. A plain array name such as System.Int32[]
    // has none and is turned away here.
    if (open == std::string_view::npos || className.substr(0, open).find('`') == std::string_view::npos)
        return std::nullopt;
    GenericName result{className.substr(0, open), {}};
    // [[arg, assembly],[arg, assembly]]: each argument in its own brackets, which may nest.
    std::size_t i = open + 1;
    while (true) {
        if (i >= className.size() || className[i] != '[') return std::nullopt;
        const std::size_t start = ++i;
        int depth = 1;
        std::size_t comma = std::string_view::npos;
        // Only the first comma at depth 1 ends the type name. In the argument
        // "System.Collections.Generic.List`1[[System.Int32, mscorlib]], mscorlib" the inner comma
        // sits at depth 3 and is skipped, so the nested name is kept whole.
        for (; i < className.size() && depth > 0; ++i) {
            const char c = className[i];
            if (c == '[')
                ++depth;
            else if (c == ']')
                --depth;
            else if (c == ',' && depth == 1 && comma == std::string_view::npos)
                comma = i;
        }
        if (depth != 0) return std::nullopt;
        // The loop stops one past the argument's closing bracket, so an argument without an
        // assembly name ends at i - 1.
        const std::size_t stop = (comma == std::string_view::npos ? i - 1 : comma);
        // Tested before the write, so an argument beyond MaxArguments is never stored.
        if (result.count == GenericName::MaxArguments) return std::nullopt;
        result.arguments[result.count++] = className.substr(start, stop - start);
        if (i >= className.size()) return std::nullopt;
        if (className[i] == ',') {
            ++i;
            continue;
        }
        // The bracket that closes the list must be the last character; the name of an array of a
        // generic class, which goes on with [], is refused.
        if (className[i] == ']' && i + 1 == className.size()) return result;
        return std::nullopt;
    }
}

std::optional<PrimitiveType> PrimitiveOf(std::string_view typeName) {
    for (const auto& [name, type] : Primitives)
        if (name == typeName) return type;
    return std::nullopt;
}

bool IsBoxedPrimitive(const ClassObject& object) {
    // The name alone is not enough: System.Decimal, for one, is in the table but is serialized as
    // a class with several members, not a single m_value.
    return object.Info().system && object.MemberCount() == 1 && object.MemberName(0) == "m_value" &&
           PrimitiveOf(object.ClassName()).has_value();
}

bool IsIntObjectDictionary(std::string_view className) {
    // The prefix test turns other names away without parsing them. The parsed arguments have their
    // assembly names cut off, so the library version written there does not affect the match.
    if (!className.starts_with("System.Collections.Generic.Dictionary`2[[System.Int32,")) return false;
    auto generic = ParseGeneric(className);
    return generic && generic->name == "System.Collections.Generic.Dictionary`2" && generic->count == 2 &&
           generic->arguments[0] == "System.Int32" && generic->arguments[1] == "System.Object";
}

// A class record's name is never an array type's, so the brackets close the one argument.
bool IsList(std::string_view className) {
    return className.starts_with("System.Collections.Generic.List`1[[") && className.ends_with("]]");
}

bool IsDictionary(std::string_view className) {
    if (!className.starts_with("System.Collections.Generic.Dictionary`2[[")) return false;
    auto generic = ParseGeneric(className);
    return generic && generic->count == 2;
}

// Needs out to be at least as long as members. On false, out may be partly filled and must not be
// used.
bool MemberTypes(std::string_view className, std::span<const std::string_view> members,
                 std::span<TypeInfo> out) {
    using Type = std::optional<TypeInfo>;
    // A primitive class with any member other than m_value returns false here and does not go on
    // to the generic names.
    if (auto boxed = PrimitiveOf(className)) {
        return Fill(members, out, [&](std::string_view m) -> Type {
            if (m == "m_value") return TypeInfo{BinaryType::Primitive, *boxed, {}, {}};
            return std::nullopt;
        });
    }
    auto generic = ParseGeneric(className);
    if (!generic) return false;
    const auto& name = generic->name;
    const auto& args = generic->arguments;
    if (name == "System.Collections.Generic.List`1" && generic->count == 1) {
        return Fill(members, out, [](std::string_view m) -> Type {
            // The item array is a record that describes itself, so the default Object type serves
            // for every element type.
            if (m == "_items") return TypeInfo{};
            if (m == "_size" || m == "_version") return Int32Member();
            return std::nullopt;
        });
    }
    if (name == "System.Collections.Generic.Dictionary`2" && generic->count == 2) {
        return Fill(members, out, [](std::string_view m) -> Type {
            if (m == "Comparer" || m == "KeyValuePairs") return TypeInfo{};
            if (m == "Version" || m == "HashSize") return Int32Member();
            return std::nullopt;
        });
    }
    if (name == "System.Collections.Generic.KeyValuePair`2" && generic->count == 2) {
        return Fill(members, out, [&](std::string_view m) -> Type {
            // The argument decides how the member is stored, so two pairs with the same member
            // names can have different layouts.
            if (m == "key") return OfArgument(args[0]);
            if (m == "value") return OfArgument(args[1]);
            return std::nullopt;
        });
    }
    if (name == "System.Nullable`1" && generic->count == 1) {
        return Fill(members, out, [&](std::string_view m) -> Type {
            if (m == "hasValue") return TypeInfo{BinaryType::Primitive, PrimitiveType::Boolean, {}, {}};
            if (m == "value") return OfArgument(args[0]);
            return std::nullopt;
        });
    }
    // The comparers a dictionary or set carries hold no members.
    if (name.starts_with("System.Collections.Generic.") && name.ends_with("Comparer`1") &&
        generic->count == 1)
        return members.empty();
    // Reached by generic classes without a layout above, and by known names with the wrong number
    // of arguments.
    return false;
}

} // namespace Nrbf::SystemClasses
