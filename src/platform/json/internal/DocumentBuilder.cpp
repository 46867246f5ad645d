#include "platform/json/internal/DocumentBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/base/Utf8.h"
#include "platform/base/Utf8Cut.h"
#include "platform/json/Value.h"
#include "platform/json/internal/Arena.h"
#include "platform/json/internal/ObjectIndex.h"

namespace Json {

namespace {

constexpr std::size_t ReasonBytes = 160;
constexpr std::size_t Padding = 16;

// nlohmann's message quotes the whole last token; only its reason and expectation are kept.
std::string ReasonOf(std::string_view what) {
    if (const auto bracket = what.find("] "); bracket != std::string_view::npos)
        what.remove_prefix(bracket + 2);
    if (const auto at = what.find(": "); what.starts_with("parse error") && at != std::string_view::npos)
        what.remove_prefix(at + 2);
    std::string reason(what.substr(0, what.find("; last read")));
    // The quoted token may itself contain "; expected ", so the search runs from the end. A match
    // before "; last read" is already in the kept part and must not be added twice.
    if (const auto expected = what.rfind("; expected ");
        expected != std::string_view::npos && expected > what.find("; last read"))
        reason += what.substr(expected);
    // The rest of this message quotes the number, which can be as long as the input makes it.
    if (reason.starts_with("number overflow")) reason = "number overflow";
    return Base::CutUtf8(reason, ReasonBytes);
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            out += Base::Format("\\x{:02X}", u);
        } else {
            out += c;
        }
    }
    return out;
}

// Runs nlohmann's parser over a text RapidJSON refused, building nothing, for the reason and place it
// names, which the error texts have always used.
struct ErrorFinder {
    std::string_view text;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Value::number_integer_t) { return true; }
    bool number_unsigned(Value::number_unsigned_t) { return true; }
    bool number_float(Value::number_float_t, const Value::string_t&) { return true; }
    bool string(Value::string_t&) { return true; }
    bool binary(Value::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Value::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    [[noreturn]] bool parse_error(std::size_t position, const std::string&,
                                  const nlohmann::detail::exception& error) {
        throw Base::FormatException("Invalid JSON " +
                                    DescribeSyntaxError(text, position, ReasonOf(error.what())));
    }
};

[[noreturn]] void Refuse(std::string_view text, std::size_t position, std::string_view reason) {
    throw Base::FormatException("Invalid JSON " + DescribeSyntaxError(text, position, reason));
}

// With the reason and place nlohmann's parser gives; `position` and `reason` only where it would accept
// the text.
[[noreturn]] void RefuseNamed(std::string_view text, std::size_t position, std::string_view reason) {
    ErrorFinder finder{text};
    Value::sax_parse(text, &finder);
    Refuse(text, position, reason);
}

} // namespace

Document Build(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        Refuse(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()), "NUL byte in the text");
    // Ill-formed UTF-8 is an error inside a string and outside one; checked over the whole text at once,
    // which is far quicker than the reader's check of each character.
    if (!Base::IsValidUtf8(text)) RefuseNamed(text, 0, "ill-formed UTF-8");
    // The nodes take about twice the text; the text itself is copied once, and its texts are decoded in
    // place there. It ends in a NUL (none is inside, checked above) and zeros to a 16-byte boundary.
    auto arena = std::make_unique<Arena>(text.size() * 3);
    auto* copy = static_cast<char*>(arena->Take(text.size() + Padding, Padding));
    std::memcpy(copy, text.data(), text.size());
    std::memset(copy + text.size(), 0, Padding);
    DocumentBuilder builder(*arena);
    rapidjson::Reader reader;
    rapidjson::InsituStringStream stream(copy);
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, builder);
    if (!result.IsError()) return Document(std::move(arena), builder.Root());
    if (builder.TooDeep())
        Refuse(text, result.Offset(), Base::Format("nested deeper than {} levels", DocumentBuilder::MaxDepth));
    RefuseNamed(text, result.Offset(), rapidjson::GetParseError_En(result.Code()));
}

// Read as the JSON library reads numbers: an integer without fraction or exponent into the signed
// (negative) or unsigned integer type, anything else, or an integer past 64 bits, as the correctly
// rounded double; below the double's range the nearest value, above it the build stops.
bool DocumentBuilder::RawNumber(const char* text, std::size_t length, bool) {
    const char* end = text + length;
    // Up to 18 digits always fit; the reader has checked the number's form.
    const bool negative = *text == '-';
    if (end - text - negative <= 18) {
        std::uint64_t digits = 0;
        const char* c = text + negative;
        for (; c != end && *c >= '0' && *c <= '9'; ++c)
            digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');
        if (c == end)
            return negative ? PutInteger(-static_cast<std::int64_t>(digits)) : PutUnsigned(digits);
    }
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
        if (*text == '-') {
            std::int64_t value = 0;
            if (const auto read = std::from_chars(text, end, value); read.ec == std::errc() && read.ptr == end)
                return PutInteger(value);
        } else {
            std::uint64_t value = 0;
            if (const auto read = std::from_chars(text, end, value); read.ec == std::errc() && read.ptr == end)
                return PutUnsigned(value);
        }
    }
    double value = 0;
    const auto read = std::from_chars(text, end, value);
    if (read.ec == std::errc() && read.ptr == end) return PutFloat(value);
    if (read.ec != std::errc::result_out_of_range) return false;
    const double nearest = std::strtod(std::string(text, length).c_str(), nullptr);
    return std::isfinite(nearest) && PutFloat(nearest);
}

std::string DescribeSyntaxError(std::string_view text, std::size_t position, std::string_view reason) {
    position = std::min(position, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < position; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // Mostly what came before the place, where an unterminated token began; a little of what follows.
    constexpr std::size_t after = DocumentBuilder::ExcerptBytes / 4;
    // With position 100 in a text of 1000 bytes, the excerpt is bytes 52 to 115: 48 before the
    // place and 16 from it on.
    const std::size_t end = std::min(text.size(), position + after);
    std::size_t begin = end > DocumentBuilder::ExcerptBytes ? end - DocumentBuilder::ExcerptBytes : 0;
    while (begin < position && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
        ++begin;
    const std::string_view excerpt = Base::Utf8Prefix(text.substr(begin, end - begin), end - begin);
    return Base::Format("at byte {} (line {}, column {}): {}, near \"{}{}\"", position, line,
                        position - lineStart + 1, reason, begin > 0 ? "…" : "", Escaped(excerpt));
}

bool DocumentBuilder::Open() {
    if (++depth_ <= MaxDepth) return true;
    tooDeep_ = true;
    return false;
}

bool DocumentBuilder::EndObject(std::size_t count) {
    --depth_;
    const Node* pairs = values_.data() + values_.size() - 2 * count;
    Member* members;
    std::size_t size;
    if (count < IndexFrom) {
        members = arena_.Array<Member>(count);
        size = FillSmall(members, pairs, count);
    } else {
        static_assert(sizeof(ObjectIndex) % alignof(Member) == 0);
        auto* index = static_cast<ObjectIndex*>(arena_.Take(sizeof(ObjectIndex) + count * sizeof(Member)));
        members = reinterpret_cast<Member*>(index + 1);
        size = FillIndexed(members, pairs, count);
    }
    values_.resize(values_.size() - 2 * count);
    Node object = Make(Kind::Object, size);
    object.payload_.members = members;
    return Put(object);
}

std::size_t DocumentBuilder::FillSmall(Member* members, const Node* pairs, std::size_t count) {
    std::size_t size = 0;
    // A name whose bit (of its length and first byte) is new cannot be a repeat.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = NameOf(pairs[2 * i]);
        const Node& value = pairs[2 * i + 1];
        const std::uint64_t bit =
            std::uint64_t{1} << ((name.size() * 7 + (name.empty() ? 0 : static_cast<unsigned char>(name[0]))) & 63);
        Member* repeat = nullptr;
        for (std::size_t m = 0; (seen & bit) && m < size && !repeat; ++m)
            if (members[m].name == name) repeat = &members[m];
        seen |= bit;
        if (repeat)
            repeat->value = value;
        else
            members[size++] = {name, value};
    }
    return size;
}

std::size_t DocumentBuilder::FillIndexed(Member* members, const Node* pairs, std::size_t count) {
    std::size_t slots = 64;
    while (slots < 2 * count)
        slots *= 2;
    ObjectIndex& index = reinterpret_cast<ObjectIndex*>(members)[-1];
    index.slots = arena_.Array<IndexSlot>(slots);
    index.mask = slots - 1;
    std::memset(static_cast<void*>(index.slots), 0, slots * sizeof(IndexSlot));
    // Slots are asked for a few names ahead, so a large index is not waited on one miss at a time.
    constexpr std::size_t ahead = 8;
    std::uint32_t hashes[ahead];
    const auto ask = [&](std::size_t i) {
        hashes[i % ahead] = NameHash(NameOf(pairs[2 * i]));
        __builtin_prefetch(&index.slots[hashes[i % ahead] & index.mask]);
    };
    for (std::size_t i = 0; i < std::min(ahead, count); ++i)
        ask(i);
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = NameOf(pairs[2 * i]);
        const std::uint32_t hash = hashes[i % ahead];
        if (i + ahead < count) ask(i + ahead);
        for (std::size_t s = hash & index.mask;; s = (s + 1) & index.mask) {
            IndexSlot& slot = index.slots[s];
            if (slot.place == 0) {
                slot = {hash, static_cast<std::uint32_t>(size + 1)};
                members[size++] = {name, pairs[2 * i + 1]};
                break;
            }
            if (slot.hash == hash && members[slot.place - 1].name == name) {
                members[slot.place - 1].value = pairs[2 * i + 1];
                break;
            }
        }
    }
    return size;
}

bool DocumentBuilder::EndArray(std::size_t count) {
    --depth_;
    Node* items = arena_.Array<Node>(count);
    const std::size_t first = values_.size() - count;
    std::copy(values_.begin() + static_cast<std::ptrdiff_t>(first), values_.end(), items);
    values_.resize(first);
    Node array = Make(Kind::Array, count);
    array.payload_.items = items;
    return Put(array);
}

} // namespace Json
