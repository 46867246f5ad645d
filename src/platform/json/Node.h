#pragma once
// A value of a parsed document: 16 bytes of kind, size and payload. Texts, items and members live in the
// document's arena (Document.h), so a Node, and every view and pointer taken from it, is valid while the
// document that holds it lives. Members keep document order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/base/Export.h"

namespace Json {

// As the JSON library tells numbers apart: an integer without fraction or exponent is Integer when
// negative and Unsigned otherwise; every other number, or an integer past 64 bits, is Float.
enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

struct Member;

class KX_API Node {
public:
    Node() = default;

    Kind GetKind() const { return static_cast<Kind>(kind_); }
    bool IsNull() const { return GetKind() == Kind::Null; }
    bool IsBool() const { return GetKind() == Kind::Boolean; }
    bool IsNumber() const { return GetKind() >= Kind::Integer && GetKind() <= Kind::Float; }
    // Integer or Unsigned.
    bool IsInteger() const { return GetKind() == Kind::Integer || GetKind() == Kind::Unsigned; }
    bool IsUnsigned() const { return GetKind() == Kind::Unsigned; }
    bool IsFloat() const { return GetKind() == Kind::Float; }
    bool IsString() const { return GetKind() == Kind::String; }
    bool IsArray() const { return GetKind() == Kind::Array; }
    bool IsObject() const { return GetKind() == Kind::Object; }
    // "null", "boolean", "number", "string", "array" or "object", as error texts name them.
    std::string_view KindName() const;

    // Items of an array, members of an object; 0 for any other value.
    std::size_t Size() const { return IsArray() || IsObject() ? size_ : 0; }
    // Empty unless an array or an object.
    std::span<const Node> Items() const {
        return IsArray() ? std::span<const Node>(payload_.items, size_) : std::span<const Node>();
    }
    std::span<const Member> Members() const;
    // The member called `name`, or nullptr (also when this is not an object).
    const Node* Find(std::string_view name) const;

    // Of another kind (or an integer out of range), these are a FormatException.
    bool Bool() const;
    std::string_view String() const;
    std::int64_t Int64() const;
    std::uint64_t Uint64() const;
    // Any number, integers converted.
    double Double() const;

private:
    friend class DocumentBuilder;
    [[noreturn]] void Refuse(std::string_view wanted) const;

    std::uint64_t kind_ : 8 = 0;
    std::uint64_t size_ : 56 = 0;
    union Payload {
        std::uint64_t unsignedInteger;
        std::int64_t integer;
        double number;
        bool boolean;
        const char* text;
        const Node* items;
        const Member* members;
    } payload_{};
};

struct Member {
    std::string_view name;
    Node value;
};

static_assert(sizeof(Node) == 16);

inline std::span<const Member> Node::Members() const {
    return IsObject() ? std::span<const Member>(payload_.members, size_) : std::span<const Member>();
}

} // namespace Json
