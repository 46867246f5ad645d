#pragma once
// The objects of a decoded payload. They live in the payload's arena and point at each other freely
// (shared and cyclic references included); they are valid as long as their Payload.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/nrbf/Enums.h"
#include "platform/nrbf/Value.h"

namespace Nrbf {

struct RegisteredClass;

// How a member or the elements of an array are typed in the payload.
struct KX_API TypeInfo {
    BinaryType binaryType = BinaryType::Object;
    PrimitiveType primitive = PrimitiveType::Null; // Primitive and PrimitiveArray
    std::string_view className;                    // SystemClass and Class
    std::string_view library;                      // Class
};

// A class's metadata, shared by every object of the class in one payload.
struct KX_API ClassInfo {
    std::string_view name;
    std::string_view library; // empty for the system library
    bool system = false;
    // False for classes written without member types: the types then came from what the reader knows.
    bool typed = false;
    std::span<const std::string_view> memberNames;
    std::span<const TypeInfo> memberTypes;
    // What the registry the payload was decoded with knows of the class; null without one.
    const RegisteredClass* registered = nullptr;

    // The index of the first member of that name, or -1.
    int IndexOf(std::string_view member) const;
};

class KX_API ClassObject {
public:
    ClassObject(std::int32_t id, std::uint32_t offset, const ClassInfo& info, std::span<Value> values)
        : id_(id), offset_(offset), info_(&info), values_(values) {}

    std::int32_t Id() const { return id_; }
    // Where the object's record starts in the payload.
    std::uint32_t Offset() const { return offset_; }
    const ClassInfo& Info() const { return *info_; }
    std::string_view ClassName() const { return info_->name; }
    // The library name as stored; "mscorlib" for system classes.
    std::string_view LibraryName() const { return info_->system ? "mscorlib" : info_->library; }
    std::size_t MemberCount() const { return values_.size(); }
    std::string_view MemberName(std::size_t i) const { return info_->memberNames[i]; }
    const Value& MemberValue(std::size_t i) const { return values_[i]; }
    std::span<const Value> Values() const { return values_; }
    // The value of the first member of that name, or null when the class has no such member.
    const Value* Find(std::string_view member) const;

private:
    std::int32_t id_;
    std::uint32_t offset_;
    const ClassInfo* info_;
    std::span<Value> values_;
};

class KX_API ArrayObject {
public:
    ArrayObject(std::int32_t id, std::uint32_t offset, ArrayKind kind, TypeInfo elementType,
                std::span<const std::int32_t> lengths, std::span<const std::int32_t> lowerBounds,
                std::span<Value> values)
        : id_(id), offset_(offset), kind_(kind), elementType_(elementType), lengths_(lengths),
          lowerBounds_(lowerBounds), values_(values) {}

    std::int32_t Id() const { return id_; }
    std::uint32_t Offset() const { return offset_; }
    ArrayKind Kind() const { return kind_; }
    const TypeInfo& ElementType() const { return elementType_; }
    int Rank() const { return static_cast<int>(lengths_.size()); }
    std::span<const std::int32_t> Lengths() const { return lengths_; }
    // Empty when every lower bound is 0, as arrays written without bounds have.
    std::span<const std::int32_t> LowerBounds() const { return lowerBounds_; }
    // Every element, in row-major order for arrays of rank > 1.
    std::span<const Value> Values() const { return values_; }

private:
    std::int32_t id_;
    std::uint32_t offset_;
    ArrayKind kind_;
    TypeInfo elementType_;
    std::span<const std::int32_t> lengths_;
    std::span<const std::int32_t> lowerBounds_;
    std::span<Value> values_;
};

// A remoting call or return message: the serializer's only use of the MethodCall and MethodReturn records.
// Only messages whose values are all inline are read; the others are rejected as not implemented.
struct KX_API MethodMessage {
    RecordType record = RecordType::MethodCall;
    std::int32_t messageEnum = 0; // the message flags as stored
    std::string_view methodName;  // MethodCall
    std::string_view typeName;    // MethodCall
    std::optional<std::string_view> callContext;
    std::span<const Value> args;
    std::optional<Value> returnValue; // MethodReturn with an inline return value
};

} // namespace Nrbf
