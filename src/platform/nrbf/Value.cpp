/*
 * Holds the parts of the value type that produce text: kind names, and the exception an accessor
 * raises on a mismatch. Keeping the throw here spares the header the error and format includes.
 */
#include "platform/nrbf/Value.h"

#include "platform/base/Errors.h"
#include "platform/base/Format.h"

namespace Nrbf {

std::string_view Value::KindName(Kind kind) {
    switch (kind) {
    case Kind::Null:
        return "Null";
    case Kind::Boolean:
        return "Boolean";
    case Kind::Byte:
        return "Byte";
    case Kind::Char:
        return "Char";
    case Kind::Decimal:
        return "Decimal";
    case Kind::Double:
        return "Double";
    case Kind::Int16:
        return "Int16";
    case Kind::Int32:
        return "Int32";
    case Kind::Int64:
        return "Int64";
    case Kind::SByte:
        return "SByte";
    case Kind::Single:
        return "Single";
    case Kind::TimeSpan:
        return "TimeSpan";
    case Kind::DateTime:
        return "DateTime";
    case Kind::UInt16:
        return "UInt16";
    case Kind::UInt32:
        return "UInt32";
    case Kind::UInt64:
        return "UInt64";
    case Kind::String:
        return "String";
    case Kind::Object:
        return "Object";
    case Kind::Array:
        return "Array";
    }
    // Reached by a kind that is no enumerator, namely the decoder's pending reference (0xFF). With
    // no default case, the compiler can warn when a new kind lacks a name.
    return "Reference";
}

std::string_view Value::KindName() const {
    return KindName(kind_);
}

// Names both kinds, for example "the value is Int32, not String".
void Value::WrongKind(Kind wanted) const {
    throw Base::InvalidOperationException(
        Base::Format("the value is {}, not {}", KindName(kind_), KindName(wanted)));
}

} // namespace Nrbf
