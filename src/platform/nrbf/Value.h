/*
 * Stores a decoded value as a kind tag plus a union holding either the primitive itself or a
 * pointer. Constructors set tag and union member together, and accessors compare the tag before
 * they read, so a member is not read under another type. Text, objects and arrays are borrowed:
 * copying a value copies only the pointer, and the storage behind it must outlive every copy. The
 * decoder, as a friend, also uses a private tag for references it has yet to resolve.
 */
#pragma once
// One decoded value: null, a primitive, a string, or a class object or array of the same payload.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace Nrbf {

class ClassObject;
class ArrayObject;

// A .NET decimal, kept as the text the payload stores (C++ has no decimal type to hold it exactly).
struct KX_API Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};

struct KX_API TimeSpan {
    // .NET ticks are 100 nanoseconds each, so one second is 10,000,000; negative spans are
    // allowed.
    std::int64_t ticks = 0;
    auto operator<=>(const TimeSpan&) const = default;
};

// The stored 64 bits: ticks in the low 62, the kind (0 none, 1 UTC, 2 local) in the top two.
struct KX_API DateTime {
    // Bits 0x4000000000000005 give Kind() 1 and Ticks() 5. The defaulted comparison works on the
    // raw bits, so the kind outranks the ticks in the ordering.
    std::uint64_t bits = 0;
    std::int64_t Ticks() const { return static_cast<std::int64_t>(bits & 0x3FFF'FFFF'FFFF'FFFFull); }
    int Kind() const { return static_cast<int>(bits >> 62); }
    auto operator<=>(const DateTime&) const = default;
};

class KX_API Value {
public:
    // The order matters: IsPrimitive takes everything after Null and before String as a primitive,
    // so a new primitive kind belongs between them.
    enum class Kind : std::uint8_t {
        Null,
        Boolean,
        Byte,
        Char,
        Decimal,
        Double,
        Int16,
        Int32,
        Int64,
        SByte,
        Single,
        TimeSpan,
        DateTime,
        UInt16,
        UInt32,
        UInt64,
        String,
        Object,
        Array,
    };

    Value() = default;
    // The constructors are explicit and the argument's exact type picks the kind: a std::int16_t
    // makes an Int16, a std::int32_t an Int32.
    explicit Value(bool v) : kind_(Kind::Boolean) { data_.b = v; }
    explicit Value(std::uint8_t v) : kind_(Kind::Byte) { data_.u8 = v; }
    explicit Value(char16_t v) : kind_(Kind::Char) { data_.ch = v; }
    explicit Value(double v) : kind_(Kind::Double) { data_.f64 = v; }
    explicit Value(std::int16_t v) : kind_(Kind::Int16) { data_.i16 = v; }
    explicit Value(std::int32_t v) : kind_(Kind::Int32) { data_.i32 = v; }
    explicit Value(std::int64_t v) : kind_(Kind::Int64) { data_.i64 = v; }
    explicit Value(std::int8_t v) : kind_(Kind::SByte) { data_.i8 = v; }
    explicit Value(float v) : kind_(Kind::Single) { data_.f32 = v; }
    explicit Value(TimeSpan v) : kind_(Kind::TimeSpan) { data_.i64 = v.ticks; }
    explicit Value(DateTime v) : kind_(Kind::DateTime) { data_.u64 = v.bits; }
    explicit Value(std::uint16_t v) : kind_(Kind::UInt16) { data_.u16 = v; }
    explicit Value(std::uint32_t v) : kind_(Kind::UInt32) { data_.u32 = v; }
    explicit Value(std::uint64_t v) : kind_(Kind::UInt64) { data_.u64 = v; }
    // Keeps only the address, so the object must stay in place for as long as the value is used.
    explicit Value(const ClassObject& v) : kind_(Kind::Object) { data_.object = &v; }
    explicit Value(const ArrayObject& v) : kind_(Kind::Array) { data_.array = &v; }
    // The characters are not copied; the view's storage must outlive the value.
    static Value String(std::string_view text) { return Value(Kind::String, text); }
    static Value DecimalText(std::string_view text) { return Value(Kind::Decimal, text); }

    Kind GetKind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    // The pending tag 0xFF lies above String, so an unresolved reference does not count as a
    // primitive.
    bool IsPrimitive() const { return kind_ != Kind::Null && kind_ < Kind::String; }

    // Each accessor needs the matching kind; another kind is a misuse (InvalidOperationException).
    bool AsBoolean() const { return Check(Kind::Boolean).data_.b; }
    std::uint8_t AsByte() const { return Check(Kind::Byte).data_.u8; }
    char16_t AsChar() const { return Check(Kind::Char).data_.ch; }
    std::string_view AsDecimal() const { return Check(Kind::Decimal).Text(); }
    double AsDouble() const { return Check(Kind::Double).data_.f64; }
    std::int16_t AsInt16() const { return Check(Kind::Int16).data_.i16; }
    std::int32_t AsInt32() const { return Check(Kind::Int32).data_.i32; }
    std::int64_t AsInt64() const { return Check(Kind::Int64).data_.i64; }
    std::int8_t AsSByte() const { return Check(Kind::SByte).data_.i8; }
    float AsSingle() const { return Check(Kind::Single).data_.f32; }
    TimeSpan AsTimeSpan() const { return {Check(Kind::TimeSpan).data_.i64}; }
    DateTime AsDateTime() const { return {Check(Kind::DateTime).data_.u64}; }
    std::uint16_t AsUInt16() const { return Check(Kind::UInt16).data_.u16; }
    std::uint32_t AsUInt32() const { return Check(Kind::UInt32).data_.u32; }
    std::uint64_t AsUInt64() const { return Check(Kind::UInt64).data_.u64; }
    std::string_view AsString() const { return Check(Kind::String).Text(); }
    const ClassObject& AsObject() const { return *Check(Kind::Object).data_.object; }
    const ArrayObject& AsArray() const { return *Check(Kind::Array).data_.array; }

    // The value's kind as text ("Int32", "String", "Object", ...), for messages.
    std::string_view KindName() const;
    static std::string_view KindName(Kind kind);

private:
    friend class Decoder;

    // A reference the decoder has read but not yet resolved; never seen outside the decoder.
    static constexpr Kind PendingReference = static_cast<Kind>(0xFF);

    // The length is kept in 32 bits, so text must be shorter than 4 GiB. No terminator is needed,
    // as Text() rebuilds the view from pointer and length.
    Value(Kind kind, std::string_view text) : size_(static_cast<std::uint32_t>(text.size())), kind_(kind) {
        data_.text = text.data();
    }
    // Parks the object id in i32 until the decoder puts the real value in its place.
    static Value Pending(std::int32_t id) {
        Value v;
        v.kind_ = PendingReference;
        v.data_.i32 = id;
        return v;
    }

    // Returns the value itself so that an accessor can check and read in one expression; WrongKind
    // does not return.
    const Value& Check(Kind kind) const {
        if (kind_ != kind) WrongKind(kind);
        return *this;
    }
    [[noreturn]] void WrongKind(Kind wanted) const;
    std::string_view Text() const { return {data_.text, size_}; }

    // Only the member that matches kind_ may be read. TimeSpan shares i64 and DateTime shares u64,
    // while String and Decimal share text.
    union {
        bool b;
        std::uint8_t u8;
        char16_t ch;
        double f64;
        std::int16_t i16;
        std::int32_t i32;
        std::int64_t i64;
        std::int8_t i8;
        float f32;
        std::uint16_t u16;
        std::uint32_t u32;
        std::uint64_t u64;
        const char* text;
        const ClassObject* object;
        const ArrayObject* array;
    } data_{.u64 = 0};
    // Meaningful for String and Decimal only; it stays 0 for the other kinds.
    std::uint32_t size_ = 0;
    Kind kind_ = Kind::Null;
};

} // namespace Nrbf
