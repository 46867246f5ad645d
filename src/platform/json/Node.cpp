/*
 * Gives checked access to a parsed value: each accessor tests the kind before it reads the payload
 * union, and a mismatch ends in Refuse, which throws. Find answers nullptr instead, and relies on
 * the memory layout DocumentBuilder leaves in the arena.
 */
#include "platform/json/Node.h"

#include <limits>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/json/internal/ObjectIndex.h"

namespace Json {

std::string_view Node::KindName() const {
    switch (GetKind()) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
    default: return "number";
    }
}

const Node* Node::Find(std::string_view name) const {
    if (!IsObject()) return nullptr;
    const Member* members = payload_.members;
    // Merging repeated names only shrinks an object, so a size of at least IndexFrom means the
    // builder placed an index before the members.
    if (size_ < IndexFrom) {
        for (std::size_t i = 0; i < size_; ++i)
            if (members[i].name == name) return &members[i].value;
        return nullptr;
    }
    const ObjectIndex& index = reinterpret_cast<const ObjectIndex*>(members)[-1];
    const std::uint32_t hash = NameHash(name);
    // With mask 63, hash 70 starts at slot 6. The table has at least twice as many slots as
    // members, so an empty one (place 0) ends the search.
    for (std::size_t i = hash & index.mask;; i = (i + 1) & index.mask) {
        const IndexSlot& slot = index.slots[i];
        if (slot.place == 0) return nullptr;
        if (slot.hash == hash && members[slot.place - 1].name == name) return &members[slot.place - 1].value;
    }
}

bool Node::Bool() const {
    if (!IsBool()) Refuse("a boolean");
    return payload_.boolean;
}

std::string_view Node::String() const {
    if (!IsString()) Refuse("a string");
    return {payload_.text, size_};
}

std::int64_t Node::Int64() const {
    if (GetKind() == Kind::Integer) return payload_.integer;
    // 9223372036854775807 passes and 9223372036854775808 is refused, as is 1.0, which is a Float.
    if (GetKind() != Kind::Unsigned || payload_.unsignedInteger > std::numeric_limits<std::int64_t>::max())
        Refuse("a 64-bit integer");
    return static_cast<std::int64_t>(payload_.unsignedInteger);
}

std::uint64_t Node::Uint64() const {
    if (!IsUnsigned()) Refuse("an unsigned 64-bit integer");
    return payload_.unsignedInteger;
}

double Node::Double() const {
    switch (GetKind()) {
    // Integers beyond 2^53 may be rounded here.
    case Kind::Integer: return static_cast<double>(payload_.integer);
    case Kind::Unsigned: return static_cast<double>(payload_.unsignedInteger);
    case Kind::Float: return payload_.number;
    default: Refuse("a number");
    }
}

void Node::Refuse(std::string_view wanted) const {
    throw Base::FormatException(Base::Format("JSON value must be {}, not {}", wanted, KindName()));
}

} // namespace Json
