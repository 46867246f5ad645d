#pragma once
// Builds a document from RapidJSON's reader events, in time linear in the input and with memory bounded
// by it: values (and the names of members) wait on one flat stack until their container closes, which
// then takes its items or members in one piece of the document's arena. Members keep document order; a
// repeated name keeps its first place and takes the last value (found through the object's index in
// large objects). Nesting deeper than MaxDepth stops the build.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Document.h"
#include "platform/json/Node.h"

namespace Json {

class Arena;

class DocumentBuilder {
public:
    static constexpr std::size_t ExcerptBytes = 64;
    static constexpr std::size_t MaxDepth = 512;

    using Ch = char;

    explicit DocumentBuilder(Arena& arena) : arena_(arena) {}

    const Node& Root() const { return values_.back(); }
    bool TooDeep() const { return tooDeep_; }

    bool Null() { return Put(Kind::Null, 0); }
    bool Bool(bool value) {
        Node node = Make(Kind::Boolean, 0);
        node.payload_.boolean = value;
        return Put(node);
    }
    // Numbers arrive as their text (the reader's own conversion is left out).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* text, std::size_t length, bool);
    // The reader decodes texts in place, in the document's own copy of the input.
    bool String(const char* text, std::size_t length, bool) {
        Node node = Make(Kind::String, length);
        node.payload_.text = text;
        return Put(node);
    }
    bool Key(const char* text, std::size_t length, bool copy) { return String(text, length, copy); }
    bool StartObject() { return Open(); }
    bool EndObject(std::size_t members);
    bool StartArray() { return Open(); }
    bool EndArray(std::size_t elements);

private:
    static Node Make(Kind kind, std::size_t size) {
        Node node;
        node.kind_ = static_cast<std::uint8_t>(kind);
        node.size_ = size;
        return node;
    }
    static std::string_view NameOf(const Node& name) { return {name.payload_.text, name.size_}; }
    bool Put(Kind kind, std::size_t size) { return Put(Make(kind, size)); }
    bool PutInteger(std::int64_t value) {
        Node node = Make(Kind::Integer, 0);
        node.payload_.integer = value;
        return Put(node);
    }
    bool PutUnsigned(std::uint64_t value) {
        Node node = Make(Kind::Unsigned, 0);
        node.payload_.unsignedInteger = value;
        return Put(node);
    }
    bool PutFloat(double value) {
        Node node = Make(Kind::Float, 0);
        node.payload_.number = value;
        return Put(node);
    }
    bool Put(const Node& node) {
        values_.push_back(node);
        return true;
    }
    bool Open();
    std::size_t FillSmall(Member* members, const Node* pairs, std::size_t count);
    std::size_t FillIndexed(Member* members, const Node* pairs, std::size_t count);

    Arena& arena_;
    // Values of the open containers in document order, each member's name before its value.
    std::vector<Node> values_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

// The document `text` holds; text that is not one JSON value (a NUL byte anywhere included) is a
// FormatException naming the place.
Document Build(std::string_view text);

// "at byte B (line L, column C): reason, near \"excerpt\"", the excerpt escaped and at most
// DocumentBuilder::ExcerptBytes of `text` around `position`.
std::string DescribeSyntaxError(std::string_view text, std::size_t position, std::string_view reason);

} // namespace Json
