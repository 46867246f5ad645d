#include "platform/json/internal/DocumentBuilder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/base/Utf8.h"
#include "platform/base/Utf8Cut.h"
#include "platform/json/internal/DocumentArena.h"

namespace Json {

namespace {

using Members = Value::object_t::Container;

// Below this many members a plain search is cheaper than keeping an index.
constexpr std::size_t IndexFrom = 16;
constexpr std::size_t ReasonBytes = 160;

// nlohmann's message quotes the whole last token; only its reason and expectation are kept.
std::string ReasonOf(std::string_view what) {
    if (const auto bracket = what.find("] "); bracket != std::string_view::npos)
        what.remove_prefix(bracket + 2);
    if (const auto at = what.find(": "); what.starts_with("parse error") && at != std::string_view::npos)
        what.remove_prefix(at + 2);
    std::string reason(what.substr(0, what.find("; last read")));
    if (const auto expected = what.rfind("; expected ");
        expected != std::string_view::npos && expected > what.find("; last read"))
        reason += what.substr(expected);
    if (reason.starts_with("number overflow")) reason = "number overflow";
    return Base::CutUtf8(reason, ReasonBytes);
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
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

Value Build(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        Refuse(text, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()), "NUL byte in the text");
    // Ill-formed UTF-8 is an error inside a string and outside one; checked over the whole text at once,
    // which is far quicker than the reader's check of each character.
    if (!Base::IsValidUtf8(text)) RefuseNamed(text, 0, "ill-formed UTF-8");
    rapidjson::ParseResult result;
    bool tooDeep = false;
    {
        const DocumentArena arena(text.size());
        DocumentBuilder builder;
        rapidjson::Reader reader;
        rapidjson::MemoryStream stream(text.data(), text.size());
        result = reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, builder);
        if (!result.IsError()) return builder.Take();
        tooDeep = builder.TooDeep();
    }
    if (tooDeep)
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
            return negative ? Put(Value(-static_cast<Value::number_integer_t>(digits)))
                            : Put(Value(static_cast<Value::number_unsigned_t>(digits)));
    }
    if (std::none_of(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
        if (*text == '-') {
            std::int64_t value = 0;
            if (const auto read = std::from_chars(text, end, value); read.ec == std::errc() && read.ptr == end)
                return Put(Value(static_cast<Value::number_integer_t>(value)));
        } else {
            std::uint64_t value = 0;
            if (const auto read = std::from_chars(text, end, value); read.ec == std::errc() && read.ptr == end)
                return Put(Value(static_cast<Value::number_unsigned_t>(value)));
        }
    }
    double value = 0;
    const auto read = std::from_chars(text, end, value);
    if (read.ec == std::errc() && read.ptr == end) return Put(Value(value));
    if (read.ec != std::errc::result_out_of_range) return false;
    const double nearest = std::strtod(std::string(text, length).c_str(), nullptr);
    return std::isfinite(nearest) && Put(Value(nearest));
}

void MemberIndex::Grow() {
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].place != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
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
    const std::size_t end = std::min(text.size(), position + after);
    std::size_t begin = end > DocumentBuilder::ExcerptBytes ? end - DocumentBuilder::ExcerptBytes : 0;
    while (begin < position && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
        ++begin;
    const std::string_view excerpt = Base::Utf8Prefix(text.substr(begin, end - begin), end - begin);
    return Base::Format("at byte {} (line {}, column {}): {}, near \"{}{}\"", position, line,
                        position - lineStart + 1, reason, begin > 0 ? "…" : "", Escaped(excerpt));
}

Value DocumentBuilder::Take() {
    Value root = std::move(values_.back());
    values_.clear();
    return root;
}

bool DocumentBuilder::Open() {
    if (++depth_ <= MaxDepth) return true;
    tooDeep_ = true;
    return false;
}

bool DocumentBuilder::EndObject(std::size_t count) {
    --depth_;
    const std::size_t firstValue = values_.size() - count;
    const std::size_t firstKey = keys_.size() - count;
    Value object = Value::object();
    // The base vector is filled directly: ordered_map's own insert searches every member.
    Members& members = object.get_ref<Value::object_t&>();
    members.reserve(count);
    std::optional<MemberIndex> index;
    if (count >= IndexFrom) index.emplace();
    // In small objects a name whose bit (of its length and first byte) is new cannot be a repeat.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = NameOf(keys_[firstKey + i]);
        Value& value = values_[firstValue + i];
        std::optional<std::size_t> found;
        if (index) {
            found = index->FindOrAdd(members, name, members.size());
        } else {
            const std::uint64_t bit = std::uint64_t{1}
                                      << ((name.size() * 7 + (name.empty() ? 0 : static_cast<unsigned char>(name[0]))) & 63);
            for (std::size_t m = 0; (seen & bit) && m < members.size() && !found; ++m)
                if (members[m].first == name) found = m;
            seen |= bit;
        }
        if (found)
            members[*found].second = std::move(value);
        else
            members.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                 std::forward_as_tuple(std::move(value)));
    }
    values_.resize(firstValue);
    if (count) keyBytes_.resize(keys_[firstKey].offset);
    keys_.resize(firstKey);
    values_.push_back(std::move(object));
    return true;
}

bool DocumentBuilder::EndArray(std::size_t count) {
    --depth_;
    const std::size_t first = values_.size() - count;
    Value array = Value::array();
    auto& items = array.get_ref<Value::array_t&>();
    items.reserve(count);
    for (std::size_t i = first; i < values_.size(); ++i)
        items.push_back(std::move(values_[i]));
    values_.resize(first);
    values_.push_back(std::move(array));
    return true;
}

} // namespace Json
