#pragma once
// Builds a document from nlohmann's SAX events in time linear in the input: members are appended to their
// object in document order, and repeated names are found through an index instead of a search of every
// member. A repeated name keeps its first place and takes the last value, as nlohmann's own parser does.
// A syntax error becomes a FormatException naming the place, with at most ExcerptBytes of the input.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json/Json.h"

namespace Json {

class DocumentBuilder {
public:
    static constexpr std::size_t ExcerptBytes = 64;

    explicit DocumentBuilder(std::string_view text) : text_(text) {}

    Value Take() { return std::move(root_); }

    bool null() { return Put(Value(nullptr)); }
    bool boolean(bool value) { return Put(Value(value)); }
    bool number_integer(Value::number_integer_t value) { return Put(Value(value)); }
    bool number_unsigned(Value::number_unsigned_t value) { return Put(Value(value)); }
    bool number_float(Value::number_float_t value, const Value::string_t&) { return Put(Value(value)); }
    bool string(Value::string_t& value) { return Put(Value(std::move(value))); }
    bool binary(Value::binary_t& value) { return Put(Value(std::move(value))); }
    bool start_object(std::size_t);
    bool key(Value::string_t& name);
    bool end_object();
    bool start_array(std::size_t);
    bool end_array();
    [[noreturn]] bool parse_error(std::size_t position, const std::string& lastToken,
                                  const nlohmann::detail::exception& error);

private:
    struct Open {
        Value* container;
        // Member name → place, built once an object has enough members for a search to cost.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
        // Where the next value goes in an object: a new member, or the one a repeated name found.
        Value* slot = nullptr;
    };

    bool Put(Value value);
    Value* Begin(Value value);

    std::string_view text_;
    Value root_;
    std::vector<Open> open_;
};

// "at byte B (line L, column C): reason, near \"excerpt\"", the excerpt escaped and at most
// DocumentBuilder::ExcerptBytes of `text` around `position`.
std::string DescribeSyntaxError(std::string_view text, std::size_t position, std::string_view reason);

} // namespace Json
