#pragma once
// Builds a document from nlohmann's SAX events in time linear in the input: members are appended to their
// object in document order, and repeated names are found through an index instead of a search of every
// member. A repeated name keeps its first place and takes the last value, as nlohmann's own parser does.
// A syntax error becomes a FormatException naming the place, with at most ExcerptBytes of the input.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/Value.h"

namespace Json {

// Open addressing over the member list: flat slots of (hash, place), so a lookup touches one cache line
// and growing never visits the names again.
class MemberIndex {
public:
    // The place of `name` among `names` if it is there; otherwise `place` is recorded for it.
    template <class Names>
    std::optional<std::size_t> FindOrAdd(const Names& names, std::string_view name, std::size_t place);

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t place = 0; // place + 1; 0 is empty
    };
    void Grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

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
    using Member = std::pair<std::string, Value>;

    struct Open {
        Value* container;
        // An object's members until it closes: a deque never moves what it holds, so the index may
        // point at the names, and the object is filled once, at its final size.
        std::unique_ptr<std::deque<Member>> members;
        // Member name → place, built once an object has enough members for a search to cost.
        std::unique_ptr<MemberIndex> index;
        // Where the next value goes in an object: a new member, or the one a repeated name found.
        Value* slot = nullptr;
    };

    bool Put(Value value);
    Value* Begin(Value value);

    std::string_view text_;
    Value root_;
    std::vector<Open> open_;
};

template <class Names>
std::optional<std::size_t> MemberIndex::FindOrAdd(const Names& names, std::string_view name,
                                                  std::size_t place) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.place == 0) {
            slot = {hash, static_cast<std::uint32_t>(place + 1)};
            ++used_;
            return std::nullopt;
        }
        if (slot.hash == hash && names[slot.place - 1].first == name) return slot.place - 1;
    }
}

// "at byte B (line L, column C): reason, near \"excerpt\"", the excerpt escaped and at most
// DocumentBuilder::ExcerptBytes of `text` around `position`.
std::string DescribeSyntaxError(std::string_view text, std::size_t position, std::string_view reason);

} // namespace Json
