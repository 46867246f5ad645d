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
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

} // namespace

Value Parse(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.starts_with(bom)) text.remove_prefix(bom.size());
    return Build(text);
}

std::string Write(const Value& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reader::Reader(const Value& value, Match match, std::string_view record)
    : object_(value), match_(match), record_(record) {
    if (!value.is_object())
        throw Base::FormatException(
            Base::Format("{} must be a JSON object, not {}", record_, value.type_name()));
}

const Value* Reader::Find(std::string_view name) const {
    if (match_ == Match::Exact) {
        const auto it = object_.find(name);
        return it == object_.end() ? nullptr : &*it;
    }
    const Value* found = nullptr;
    for (const auto& [key, member] : object_.items())
        if (EqualsIgnoreCase(key, name)) found = &member;
    return found;
}

void Reader::Read(std::string_view name, std::int32_t& field) const {
    const Value* member = Find(name);
    if (!member) return;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (member->is_number_unsigned()) {
        const auto v = member->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high)) Fail(name, "a 32-bit integer");
        field = static_cast<std::int32_t>(v);
    } else if (member->is_number_integer()) {
        const auto v = member->get<std::int64_t>();
        if (v < low || v > high) Fail(name, "a 32-bit integer");
        field = static_cast<std::int32_t>(v);
    } else {
        Fail(name, "a 32-bit integer");
    }
}

void Reader::Read(std::string_view name, std::optional<std::string>& field) const {
    const Value* member = Find(name);
    if (!member) return;
    if (member->is_null())
        field.reset();
    else if (member->is_string())
        field = member->get<std::string>();
    else
        Fail(name, "a text");
}

void Reader::Fail(std::string_view name, std::string_view expected) const {
    throw Base::FormatException(Base::Format("JSON member \"{}\" of {} must be {}", name, record_, expected));
}

} // namespace Json
