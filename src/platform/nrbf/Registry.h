#pragma once
// Maps the class names of payloads to the game's own C++ types. A payload naming a class that is
// neither registered nor one of the system library's is rejected when it is decoded with a registry.
// A later registration of a name replaces the earlier one. Registrations and lookups may come from any
// thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/base/Export.h"
#include "platform/nrbf/Enums.h"
#include "platform/nrbf/Objects.h"
#include "platform/nrbf/Record.h"

namespace Nrbf {

class Fields;

// A primitive member of a class that payloads may carry without member types (the serializer's
// "types when needed" style). Such members are stored raw, so the reader must know their types; the
// members not listed are records, which describe themselves.
struct KX_API PrimitiveMember {
    std::string name;
    PrimitiveType type;
};

// What the registry knows of one class.
struct KX_API RegisteredClass {
    std::string className;
    std::optional<std::type_index> type; // none: a known class decoded generically
    bool isEnum = false;
    Record* (*make)(Graph&) = nullptr;          // set for types derived from Record
    void* (*target)(Record&) = nullptr;          // the T inside what make returned
    std::function<void(const Fields&, void*)> fill;
    std::vector<PrimitiveMember> primitives;

    // The member types of the class when a payload carries it without them.
    void MemberTypes(std::span<const std::string_view> members, std::span<TypeInfo> out) const;
};

class KX_API Registry {
public:
    using Entry = RegisteredClass;

    // The registry of the process, which tables use unless given another.
    static Registry& Shared();

    // A class with a C++ type T (default-constructible), filled from the object's members. T derived
    // from Record is built once per object and shared; any T can be read by value as a member.
    template <class T>
    void Register(std::string className, std::function<void(const Fields&, T&)> fill,
                  std::vector<PrimitiveMember> primitives = {});

    // An enum class of the payloads: an object with the one member "value__".
    template <class E>
    requires std::is_enum_v<E>
    void RegisterEnum(std::string className);

    // A class the game knows but reads only generically (as a DecodedValue or through its owner).
    void RegisterClass(std::string className, std::vector<PrimitiveMember> primitives = {});

    // The classes of the system library are not registered: they are always decoded generically.
    // An entry stays valid as long as the registry, also when a later registration replaces it.
    const Entry* Find(std::string_view className) const;
    const Entry* Find(std::type_index type) const;
    // Changes with every registration, so that what was looked up before can be told stale.
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
    // This registry's own number for the life of the process, never another's, even one made later at
    // the same address: what was looked up in it is told apart by it.
    std::uint64_t Serial() const { return serial_; }

    template <class T> static constexpr PrimitiveType PrimitiveTypeOf();

private:
    void Add(Entry entry);

    static std::uint64_t NextSerial();

    mutable std::shared_mutex mutex_;
    std::atomic<std::uint64_t> generation_{0};
    const std::uint64_t serial_ = NextSerial();
    // Entries are never removed, so that what a lookup returned stays valid; the names are views of them.
    std::deque<Entry> entries_;
    std::unordered_map<std::string_view, const Entry*> byName_;
    std::unordered_map<std::type_index, const Entry*> byType_;
};

template <class T>
void Registry::Register(std::string className, std::function<void(const Fields&, T&)> fill,
                        std::vector<PrimitiveMember> primitives) {
    static_assert(std::is_default_constructible_v<T>, "a registered type must be default-constructible");
    Entry entry;
    entry.className = std::move(className);
    entry.type = std::type_index(typeid(T));
    if constexpr (std::is_base_of_v<Record, T>) {
        entry.make = +[](Graph& graph) -> Record* { return graph.Make<T>(); };
        entry.target = +[](Record& record) -> void* { return static_cast<T*>(&record); };
    }
    entry.fill = [fill = std::move(fill)](const Fields& fields, void* out) {
        fill(fields, *static_cast<T*>(out));
    };
    entry.primitives = std::move(primitives);
    Add(std::move(entry));
}

template <class E>
requires std::is_enum_v<E>
void Registry::RegisterEnum(std::string className) {
    Entry entry;
    entry.className = std::move(className);
    entry.type = std::type_index(typeid(E));
    entry.isEnum = true;
    entry.primitives = {{"value__", PrimitiveTypeOf<std::underlying_type_t<E>>()}};
    Add(std::move(entry));
}

template <class T> constexpr PrimitiveType Registry::PrimitiveTypeOf() {
    if constexpr (std::is_same_v<T, bool>)
        return PrimitiveType::Boolean;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return PrimitiveType::Byte;
    else if constexpr (std::is_same_v<T, char16_t>)
        return PrimitiveType::Char;
    else if constexpr (std::is_same_v<T, double>)
        return PrimitiveType::Double;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return PrimitiveType::Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return PrimitiveType::Int32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return PrimitiveType::Int64;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return PrimitiveType::SByte;
    else if constexpr (std::is_same_v<T, float>)
        return PrimitiveType::Single;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return PrimitiveType::UInt16;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return PrimitiveType::UInt32;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return PrimitiveType::UInt64;
    else
        static_assert(sizeof(T) == 0, "not a primitive type of the format");
}

} // namespace Nrbf
