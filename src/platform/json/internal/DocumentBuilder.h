#pragma once
// Builds a document from RapidJSON's reader events straight into `Json::Value`, in time linear in the
// input and with memory bounded by it: values wait on one flat stack until their container closes, and
// each container is then filled once, at its final size. Members keep document order; a repeated name
// keeps its first place and takes the last value (found through an index in large objects). Nesting
// deeper than MaxDepth stops the build.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
    static constexpr std::size_t MaxDepth = 512;

    using Ch = char;

    Value Take();
    bool TooDeep() const { return tooDeep_; }

    bool Null() { return Put(Value(nullptr)); }
    bool Bool(bool value) { return Put(Value(value)); }
    // Numbers arrive as their text (the reader's own conversion is left out).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* text, std::size_t length, bool);
    bool String(const char* text, std::size_t length, bool) { return Put(Value(std::string_view(text, length))); }
    bool Key(const char* text, std::size_t length, bool) {
        keys_.push_back({keyBytes_.size(), length});
        keyBytes_.append(text, length);
        return true;
    }
    bool StartObject() { return Open(); }
    bool EndObject(std::size_t members);
    bool StartArray() { return Open(); }
    bool EndArray(std::size_t elements);

private:
    bool Put(Value&& value) {
        values_.push_back(std::move(value));
        return true;
    }
    bool Open();

    struct PendingName {
        std::size_t offset;
        std::size_t length;
    };
    std::string_view NameOf(const PendingName& key) const { return {keyBytes_.data() + key.offset, key.length}; }

    // Values of the open containers, in document order; an object's names wait in keys_, their bytes
    // one after the other in keyBytes_.
    std::vector<Value> values_;
    std::vector<PendingName> keys_;
    std::string keyBytes_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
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

// The document `text` holds; text that is not one JSON value (a NUL byte anywhere included) is a
// FormatException naming the place.
Value Build(std::string_view text);

// "at byte B (line L, column C): reason, near \"excerpt\"", the excerpt escaped and at most
// DocumentBuilder::ExcerptBytes of `text` around `position`.
std::string DescribeSyntaxError(std::string_view text, std::size_t position, std::string_view reason);

} // namespace Json
