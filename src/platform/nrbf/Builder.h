#pragma once
// Builds the game's C++ objects from a decoded payload, through a Registry. Every payload object is
// built at most once and owned by the payload's Graph, so shared references stay shared and cycles end
// and free. A referenced record is filled after the one that refers to it, from a work list: following
// references costs no stack, however long a chain. Only values read by value nest, bounded by the
// settings' depth; the values built are bounded by its count. A value that does not fit the C++ type it
// is read into is a Base::FormatException naming the member, its class and the object's offset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/base/Export.h"
#include "platform/nrbf/MultiArray.h"
#include "platform/nrbf/Objects.h"
#include "platform/nrbf/Payload.h"
#include "platform/nrbf/Record.h"
#include "platform/nrbf/Registry.h"
#include "platform/nrbf/Settings.h"

namespace Nrbf {

class Builder;

// The members of one class object, as a registered fill function reads them.
class KX_API Fields {
public:
    const ClassObject& Object() const { return object_; }

    // The member read into out. Supported: the primitive types (bool, the fixed-width integers, char16_t,
    // float, double, Decimal, TimeSpan, DateTime), std::string (null reads as empty), registered enums,
    // std::optional (null reads as none), std::vector (from a one-dimensional array or a List),
    // MultiArray, std::map and std::unordered_map (from a Dictionary), Link and std::weak_ptr of Record
    // types, DecodedValue, and registered types by value. A missing member is a FormatException.
    // Records never own each other: a std::shared_ptr member would keep a cycle alive forever.
    template <class T> [[gnu::always_inline]] void Read(std::string_view member, T& out) const;

    // The same for a member that payloads of older versions lack: false, out untouched, when absent.
    template <class T> [[gnu::always_inline]] bool ReadIfPresent(std::string_view member, T& out) const;

private:
    friend class Builder;
    Fields(Builder& builder, const ClassObject& object) : builder_(builder), object_(object) {}

    // Fill functions mostly read the members in their stored order: the one after the last read is
    // tried first. In line in each fill function, where the name is a literal of known length and the
    // match unrolls.
    [[gnu::always_inline]] const Value* Find(std::string_view member) const {
        const auto names = object_.Info().memberNames;
        if (next_ < names.size() && SameName(names[next_], member)) return &object_.MemberValue(next_++);
        return Search(member);
    }
    // The first member of that name, wherever it is.
    const Value* Search(std::string_view member) const;

    // Member names are short: compared in place, eight bytes at a time, without a call into the C
    // library for each.
    [[gnu::always_inline]] static bool SameName(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        std::size_t i = 0;
        for (; i + 8 <= b.size(); i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
        }
        for (; i < b.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    Builder& builder_;
    const ClassObject& object_;
    mutable std::size_t next_ = 0;
};

class KX_API Builder {
public:
    Builder(const Registry& registry, std::shared_ptr<const Payload> payload, const Settings& settings = Settings::Default());
    // Building into a graph that other payloads' records already share: what it returns keeps them all.
    Builder(const Registry& registry, std::shared_ptr<const Payload> payload, std::shared_ptr<Graph> graph,
            const Settings& settings = Settings::Default());

    // What a value stands for as an object: the registered record built from it, the IntObjectDictionary
    // of a Dictionary<int, object>, a DecodedValue for anything else, none for null. What it returns
    // shares the ownership of the whole graph.
    std::shared_ptr<Record> BuildObject(const Value& value);

    // The root value read into out as a member of type T would be (see Fields::Read). Pointers it
    // returns share the ownership of the whole graph.
    template <class T> void BuildInto(const Value& value, T& out) {
        Convert(value, out, {nullptr, "root"});
        FillPending();
    }

private:
    friend class Fields;

    // Where a value sits, for messages: the member of an object, or the root.
    struct Where {
        const ClassObject* owner;
        std::string_view member;
    };

    template <class T> void Convert(const Value& value, T& out, const Where& where);
    template <class T> void ConvertSequence(const Value& value, T& out, const Where& where);
    template <class T> void ConvertMultiArray(const Value& value, T& out, const Where& where);
    template <class T> void ConvertMap(const Value& value, T& out, const Where& where);
    template <class T> void ConvertPointer(const Value& value, T& out, const Where& where);
    [[noreturn]] void MissingMember(const ClassObject& object, std::string_view member) const;

    // The record a value stands for, made and queued for filling when first seen.
    Record* Resolve(const Value& value, const Where& where);
    Record* Make(const ClassObject& object, const Where& where);
    // The record made for object, remembered as built.
    Record* Keep(Record* record, const ClassObject& object);
    void FillDictionary(IntObjectDictionary& dictionary, const ClassObject& object);
    // Fills the queued records until none is left.
    void FillPending();
    template <class U> std::shared_ptr<U> Shared(U* record) const { return {graph_, record}; }

    // A boxed primitive object's value; any other value itself.
    static const Value& Unboxed(const Value& value) {
        return value.GetKind() == Value::Kind::Object ? UnboxedObject(value) : value;
    }
    static const Value& UnboxedObject(const Value& value);
    // The elements of a one-dimensional array, or the items of a List.
    std::span<const Value> Sequence(const Value& value, const Where& where) const;
    // The key/value pair objects of a Dictionary.
    std::span<const Value> Pairs(const Value& value, const Where& where) const;
    const RegisteredClass& EntryFor(std::type_index type, const char* what);

    void Spend(std::size_t values, const Where& where);
    [[noreturn]] void Mismatch(const Where& where, std::string_view expected, const Value& found) const;
    [[noreturn]] void Fail(const Where& where, const std::string& what) const;

    class Nest {
    public:
        Nest(Builder& builder, const Where& where);
        ~Nest() { --builder_.depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Builder& builder_;
    };

    template <class T> void ConvertEnum(const Value& value, T& out, const Where& where);
    template <class T> void ConvertRegistered(const Value& value, T& out, const Where& where);

    // A made record whose members are still to be read.
    struct Pending {
        const ClassObject* object;
        Record* record;
        const RegisteredClass* entry; // none: an IntObjectDictionary
        Where where;
    };

    const Registry& registry_;
    std::shared_ptr<const Payload> payload_;
    std::shared_ptr<Graph> graph_;
    Settings settings_;
    // One payload builds few objects: their table starts in a buffer of the builder's own.
    std::array<std::byte, 2048> buffer_;
    std::pmr::monotonic_buffer_resource memory_{buffer_.data(), buffer_.size()};
    // The records made so far, by the object they stand for: a short list searched in order for the few
    // of a record payload, a hash map once there are many (a whole eager table).
    Record* Built(const ClassObject& object) const;
    void AddBuilt(const ClassObject& object, Record* record);
    static constexpr std::size_t FewBuilt = 16;
    std::pmr::vector<std::pair<const ClassObject*, Record*>> fewBuilt_{&memory_};
    std::pmr::unordered_map<const ClassObject*, Record*> built_{&memory_};
    std::pmr::vector<Pending> pending_{&memory_};
    int depth_ = 0;
    std::size_t valuesLeft_;
};

namespace Detail {

template <class T> struct IsVector : std::false_type {};
template <class U, class A> struct IsVector<std::vector<U, A>> : std::true_type {};

template <class T> struct IsOptional : std::false_type {};
template <class U> struct IsOptional<std::optional<U>> : std::true_type {};

template <class T> struct IsShared : std::false_type {};
template <class U> struct IsShared<std::shared_ptr<U>> : std::true_type {};

template <class T> struct IsWeak : std::false_type {};
template <class U> struct IsWeak<std::weak_ptr<U>> : std::true_type {};

template <class T> struct IsLink : std::false_type {};
template <class U> struct IsLink<Link<U>> : std::true_type {};

// Whether a member type would own records: a shared_ptr anywhere inside it.
template <class T> struct OwnsRecords : std::false_type {};
template <class U> struct OwnsRecords<std::shared_ptr<U>> : std::true_type {};
template <class U> struct OwnsRecords<std::optional<U>> : OwnsRecords<U> {};
template <class U, class A> struct OwnsRecords<std::vector<U, A>> : OwnsRecords<U> {};
template <class U> struct OwnsRecords<MultiArray<U>> : OwnsRecords<U> {};
template <class K, class V, class C, class A>
struct OwnsRecords<std::map<K, V, C, A>> : std::bool_constant<OwnsRecords<K>::value || OwnsRecords<V>::value> {};
template <class K, class V, class H, class E, class A>
struct OwnsRecords<std::unordered_map<K, V, H, E, A>>
    : std::bool_constant<OwnsRecords<K>::value || OwnsRecords<V>::value> {};

template <class T> struct IsMultiArray : std::false_type {};
template <class U> struct IsMultiArray<MultiArray<U>> : std::true_type {};

template <class T> struct IsMap : std::false_type {};
template <class K, class V, class C, class A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class T>
constexpr bool IsPrimitive =
    std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, double> || std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
    std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int8_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, TimeSpan> || std::is_same_v<T, DateTime> || std::is_same_v<T, std::uint16_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>;

template <class T> constexpr Value::Kind KindOf() {
    using K = Value::Kind;
    if constexpr (std::is_same_v<T, bool>)
        return K::Boolean;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return K::Byte;
    else if constexpr (std::is_same_v<T, char16_t>)
        return K::Char;
    else if constexpr (std::is_same_v<T, double>)
        return K::Double;
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return K::Int16;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return K::Int32;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return K::Int64;
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return K::SByte;
    else if constexpr (std::is_same_v<T, float>)
        return K::Single;
    else if constexpr (std::is_same_v<T, TimeSpan>)
        return K::TimeSpan;
    else if constexpr (std::is_same_v<T, DateTime>)
        return K::DateTime;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return K::UInt16;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return K::UInt32;
    else
        return K::UInt64;
}

template <class T> T Get(const Value& v) {
    if constexpr (std::is_same_v<T, bool>)
        return v.AsBoolean();
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return v.AsByte();
    else if constexpr (std::is_same_v<T, char16_t>)
        return v.AsChar();
    else if constexpr (std::is_same_v<T, double>)
        return v.AsDouble();
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return v.AsInt16();
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return v.AsInt32();
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return v.AsInt64();
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return v.AsSByte();
    else if constexpr (std::is_same_v<T, float>)
        return v.AsSingle();
    else if constexpr (std::is_same_v<T, TimeSpan>)
        return v.AsTimeSpan();
    else if constexpr (std::is_same_v<T, DateTime>)
        return v.AsDateTime();
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return v.AsUInt16();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return v.AsUInt32();
    else
        return v.AsUInt64();
}

} // namespace Detail

template <class T> inline void Fields::Read(std::string_view member, T& out) const {
    static_assert(!Detail::OwnsRecords<T>::value, "a record refers to other records through Nrbf::Link");
    const Value* value = Find(member);
    if (!value) builder_.MissingMember(object_, member);
    builder_.Convert(*value, out, {&object_, member});
}

template <class T> inline bool Fields::ReadIfPresent(std::string_view member, T& out) const {
    static_assert(!Detail::OwnsRecords<T>::value, "a record refers to other records through Nrbf::Link");
    const Value* value = Find(member);
    if (!value) return false;
    builder_.Convert(*value, out, {&object_, member});
    return true;
}

template <class T> void Builder::Convert(const Value& value, T& out, const Where& where) {
    using Kind = Value::Kind;
    if constexpr (Detail::IsPrimitive<T>) {
        const Value& v = Unboxed(value);
        if (v.GetKind() != Detail::KindOf<T>()) Mismatch(where, Value::KindName(Detail::KindOf<T>()), v);
        out = Detail::Get<T>(v);
    } else if constexpr (std::is_same_v<T, Decimal>) {
        const Value& v = Unboxed(value);
        if (v.GetKind() != Kind::Decimal) Mismatch(where, "Decimal", v);
        out.text = std::string(v.AsDecimal());
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.IsNull())
            out.clear();
        else if (value.GetKind() == Kind::String)
            out = std::string(value.AsString());
        else
            Mismatch(where, "String", value);
    } else if constexpr (std::is_enum_v<T>) {
        ConvertEnum(value, out, where);
    } else if constexpr (Detail::IsOptional<T>::value) {
        if (value.IsNull()) {
            out.reset();
        } else {
            typename T::value_type inner{};
            Convert(value, inner, where);
            out = std::move(inner);
        }
    } else if constexpr (Detail::IsVector<T>::value) {
        ConvertSequence(value, out, where);
    } else if constexpr (Detail::IsMultiArray<T>::value) {
        ConvertMultiArray(value, out, where);
    } else if constexpr (Detail::IsMap<T>::value) {
        ConvertMap(value, out, where);
    } else if constexpr (Detail::IsLink<T>::value || Detail::IsShared<T>::value || Detail::IsWeak<T>::value) {
        ConvertPointer(value, out, where);
    } else if constexpr (std::is_same_v<T, DecodedValue>) {
        out = DecodedValue(payload_, value);
    } else {
        ConvertRegistered(value, out, where);
    }
}

template <class T> void Builder::ConvertSequence(const Value& value, T& out, const Where& where) {
    out.clear();
    if (value.IsNull()) return;
    const auto elements = Sequence(value, where);
    Spend(elements.size(), where);
    using Item = typename T::value_type;
    if constexpr (Detail::IsPrimitive<Item>) {
        // Elements of the item's own kind, as a primitive array holds them, are copied in one pass.
        out.resize(elements.size());
        std::size_t i = 0;
        for (; i < elements.size() && elements[i].GetKind() == Detail::KindOf<Item>(); ++i)
            out[i] = Detail::Get<Item>(elements[i]);
        if (i == elements.size()) return;
        out.resize(i);
    } else {
        out.reserve(elements.size());
    }
    for (std::size_t i = out.size(); i < elements.size(); ++i) {
        Item item{};
        Convert(elements[i], item, where);
        out.push_back(std::move(item));
    }
}

template <class T> void Builder::ConvertMultiArray(const Value& value, T& out, const Where& where) {
    out = {};
    if (value.IsNull()) return;
    if (value.GetKind() != Value::Kind::Array) Mismatch(where, "an array", value);
    const ArrayObject& array = value.AsArray();
    Spend(array.Values().size(), where);
    out.lengths.assign(array.Lengths().begin(), array.Lengths().end());
    if (array.LowerBounds().empty())
        out.lowerBounds.assign(out.lengths.size(), 0);
    else
        out.lowerBounds.assign(array.LowerBounds().begin(), array.LowerBounds().end());
    out.values.reserve(array.Values().size());
    for (const Value& element : array.Values()) {
        typename decltype(out.values)::value_type item{};
        Convert(element, item, where);
        out.values.push_back(std::move(item));
    }
}

template <class T> void Builder::ConvertMap(const Value& value, T& out, const Where& where) {
    out.clear();
    if (value.IsNull()) return;
    const auto pairs = Pairs(value, where);
    Spend(pairs.size(), where);
    for (const Value& pair : pairs) {
        const ClassObject& kv = pair.AsObject();
        const Value* key = kv.Find("key");
        const Value* item = kv.Find("value");
        if (!key || !item) Fail({&kv, "key"}, "a key/value pair without its key or value");
        typename T::key_type k{};
        Convert(*key, k, {&kv, "key"});
        typename T::mapped_type v{};
        Convert(*item, v, {&kv, "value"});
        if (!out.emplace(std::move(k), std::move(v)).second)
            Fail({&kv, "key"}, "a key twice in one dictionary");
    }
}

template <class T> void Builder::ConvertPointer(const Value& value, T& out, const Where& where) {
    using U = typename T::element_type;
    static_assert(std::is_base_of_v<Record, U>, "objects are shared through pointers to Record types");
    if (value.IsNull()) {
        out = {};
        return;
    }
    U* cast = dynamic_cast<U*>(Resolve(value, where));
    if (!cast) Mismatch(where, "an object of the member's type", value);
    if constexpr (Detail::IsLink<T>::value)
        out = T(cast);
    else
        out = Shared(cast);
}

template <class T> void Builder::ConvertEnum(const Value& value, T& out, const Where& where) {
    const RegisteredClass& entry = EntryFor(std::type_index(typeid(T)), "enum");
    if (value.GetKind() != Value::Kind::Object || value.AsObject().ClassName() != entry.className)
        Mismatch(where, entry.className, value);
    const ClassObject& object = value.AsObject();
    // The enum object's only member, so the in-place match finds it at once.
    const Value* raw = Fields(*this, object).Find("value__");
    if (!raw) MissingMember(object, "value__");
    std::underlying_type_t<T> underlying{};
    Convert(*raw, underlying, {&object, "value__"});
    out = static_cast<T>(underlying);
}

template <class T> void Builder::ConvertRegistered(const Value& value, T& out, const Where& where) {
    const RegisteredClass& entry = EntryFor(std::type_index(typeid(T)), "class");
    if (value.GetKind() != Value::Kind::Object || value.AsObject().ClassName() != entry.className)
        Mismatch(where, entry.className, value);
    const ClassObject& object = value.AsObject();
    Spend(object.MemberCount(), where);
    Nest nest(*this, where);
    entry.fill(Fields(*this, object), &out);
}

} // namespace Nrbf
