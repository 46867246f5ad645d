#pragma once
// JSON for records: every JSON text of the system is parsed here into a Document (RapidJSON's reader
// builds it); values to write are nlohmann's ordered form (Value.h). Both keep members in order, so
// records write their members in declaration order. Member names are matched exactly (the engine's JSON
// utility) or without regard to case (the serializer); a record reads its members through a `Reader`
// and fails with a clean `Base::FormatException` on text that is not JSON or members of the wrong type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/json/Document.h"
#include "platform/json/Node.h"
#include "platform/json/Value.h"

namespace Json {

enum class Match { Exact, IgnoreCase };

// Skips a leading UTF-8 byte-order mark; text that is not one JSON value (a NUL byte anywhere, nesting
// deeper than 512 levels) is a FormatException whose message names the place and quotes at most 64
// bytes of the text. Time and memory are linear in the text's size.
KX_API Document Parse(std::string_view text);

// No whitespace between tokens, members in their order, standard escaping, other characters as they are
// (bytes that are not UTF-8 become U+FFFD rather than failing the whole text).
KX_API std::string Write(const Value& value);

// A parsed value as one to change and write again (reports that are read, amended and sent on).
KX_API Value ToValue(const Node& node);

// Reads the members of one JSON object into a record's fields. A member that is missing leaves its field
// as it was; a member of another type is a FormatException naming the record and the member.
class KX_API Reader {
public:
    // A value that is not an object is a FormatException.
    Reader(const Node& value, Match match, std::string_view record);

    // With IgnoreCase, when several members match, the last one wins, as it would when they are read in turn.
    const Node* Find(std::string_view name) const;

    void Read(std::string_view name, std::int32_t& field) const;
    // A null member reads as an absent text.
    void Read(std::string_view name, std::optional<std::string>& field) const;

private:
    [[noreturn]] void Fail(std::string_view name, std::string_view expected) const;

    const Node& object_;
    Match match_;
    std::string record_;
};

// Parses `text` into a record through its `from_json`.
template <class T> T Deserialize(std::string_view text) {
    const Document document = Parse(text);
    T record;
    from_json(document.Root(), record);
    return record;
}

// Writes a record through its `to_json`.
template <class T> std::string Serialize(const T& record) {
    Value value;
    to_json(value, record);
    return Write(value);
}

} // namespace Json
