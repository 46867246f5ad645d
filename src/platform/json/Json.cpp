#include "platform/json/Json.h"

#include <limits>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/json/internal/DocumentBuilder.h"

namespace Json {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of locale; other bytes must match exactly.
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

} // namespace

Document Parse(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.starts_with(bom)) text.remove_prefix(bom.size());
    return Build(text);
}

std::string Write(const Value& value) {
    // Output is on one line with non-ASCII text left unescaped. Invalid UTF-8 is replaced by
    // U+FFFD, where the default handler would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Value ToValue(const Node& node) {
    switch (node.GetKind()) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return node.Bool();
    case Kind::Integer: return node.Int64();
    case Kind::Unsigned: return node.Uint64();
    case Kind::Float: return node.Double();
    case Kind::String: return std::string(node.String());
    case Kind::Array: {
        Value items = Value::array();
        items.get_ref<Value::array_t&>().reserve(node.Size());
        for (const Node& item : node.Items())
            items.push_back(ToValue(item));
        return items;
    }
    case Kind::Object: {
        // Names are already unique: the base vector is filled directly, as ordered_map's insert searches.
        Value members = Value::object();
        auto& list = members.get_ref<Value::object_t&>();
        list.reserve(node.Size());
        for (const Member& member : node.Members())
            list.emplace_back(std::string(member.name), ToValue(member.value));
        return members;
    }
    }
    return nullptr;
}

Reader::Reader(const Node& value, Match match, std::string_view record)
    : object_(value), match_(match), record_(record) {
    if (!value.IsObject())
        throw Base::FormatException(
            Base::Format("{} must be a JSON object, not {}", record_, value.KindName()));
}

const Node* Reader::Find(std::string_view name) const {
    if (match_ == Match::Exact) return object_.Find(name);
    const Node* found = nullptr;
    for (const Member& member : object_.Members())
        if (EqualsIgnoreCase(member.name, name)) found = &member.value;
    return found;
}

void Reader::Read(std::string_view name, std::int32_t& field) const {
    const Node* member = Find(name);
    if (!member) return;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (member->IsUnsigned()) {
        const auto v = member->Uint64();
        if (v > static_cast<std::uint64_t>(high)) Fail(name, "a 32-bit integer");
        field = static_cast<std::int32_t>(v);
    } else if (member->IsInteger()) {
        const auto v = member->Int64();
        if (v < low || v > high) Fail(name, "a 32-bit integer");
        field = static_cast<std::int32_t>(v);
    } else {
        Fail(name, "a 32-bit integer");
    }
}

void Reader::Read(std::string_view name, std::optional<std::string>& field) const {
    const Node* member = Find(name);
    if (!member) return;
    if (member->IsNull())
        field.reset();
    else if (member->IsString())
        field = std::string(member->String());
    else
        Fail(name, "a text");
}

// Always throws; the range checks above rely on it not returning before they assign.
void Reader::Fail(std::string_view name, std::string_view expected) const {
    throw Base::FormatException(Base::Format("JSON member \"{}\" of {} must be {}", name, record_, expected));
}

} // namespace Json
