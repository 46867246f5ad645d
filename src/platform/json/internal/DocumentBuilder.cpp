/*
 * Assembles a JSON document from the parser's events, with a stack of the containers still open.
 * Put stores scalars and Begin stores containers; both write to the root, the end of the innermost
 * array, or the slot that the latest key chose in the innermost object. An object's members gather
 * in a side list and move into it when it closes, so each value in an object needs its key event
 * first. A syntax error leaves by exception, with a shortened reason and an excerpt of the text.
 */
#include "platform/json/internal/DocumentBuilder.h"

#include <algorithm>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/base/Utf8Cut.h"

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

} // namespace

void MemberIndex::Grow() {
    // Sizes run 64, 128, 256: powers of two, so that size - 1 works as a mask. FindOrAdd grows the
    // table before it is more than half full, so a probe always reaches an empty slot.
    std::vector<Slot> old(std::max<std::size_t>(64, slots_.size() * 2));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        std::size_t i = slot.hash & mask;
        // The stored places belong to distinct names, so the first empty slot will do and no name
        // is compared.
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

bool DocumentBuilder::Put(Value value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return true;
    }
    Open& top = open_.back();
    if (top.container->is_array()) {
        top.container->get_ref<Value::array_t&>().push_back(std::move(value));
    } else {
        *top.slot = std::move(value);
        top.slot = nullptr;
    }
    return true;
}

Value* DocumentBuilder::Begin(Value value) {
    Value* placed = nullptr;
    if (open_.empty()) {
        root_ = std::move(value);
        placed = &root_;
    } else if (Open& top = open_.back(); top.container->is_array()) {
        auto& items = top.container->get_ref<Value::array_t&>();
        items.push_back(std::move(value));
        // This address stays good while the new container is open, since its parent array receives
        // nothing more until then.
        placed = &items.back();
    } else {
        *top.slot = std::move(value);
        placed = top.slot;
        top.slot = nullptr;
    }
    return placed;
}

bool DocumentBuilder::start_object(std::size_t) {
    Value* object = Begin(Value::object());
    open_.push_back({object, std::make_unique<std::deque<Member>>(), nullptr, nullptr});
    return true;
}

bool DocumentBuilder::key(Value::string_t& name) {
    Open& top = open_.back();
    auto& members = *top.members;
    // The index is built when a key arrives and 15 members are already held; those are entered
    // first, at their own places.
    if (!top.index && members.size() + 1 >= IndexFrom) {
        top.index = std::make_unique<MemberIndex>();
        for (std::size_t i = 0; i < members.size(); ++i)
            top.index->FindOrAdd(members, members[i].first, i);
    }
    std::optional<std::size_t> found;
    if (top.index) {
        // A new name is recorded at the place it is about to get, so the append below must follow.
        found = top.index->FindOrAdd(members, name, members.size());
    } else {
        const auto same = [&](const Member& member) { return member.first == name; };
        if (const auto it = std::find_if(members.begin(), members.end(), same); it != members.end())
            found = static_cast<std::size_t>(it - members.begin());
    }
    if (found) {
        // In {"a":1,"b":2,"a":3} the third key points back at the first member, which ends as 3
        // and stays ahead of b.
        top.slot = &members[*found].second;
        return true;
    }
    members.emplace_back(std::move(name), Value());
    top.slot = &members.back().second;
    return true;
}

bool DocumentBuilder::end_object() {
    Open& top = open_.back();
    // The base vector is filled directly: ordered_map's own insert searches every member.
    Members& object = top.container->get_ref<Value::object_t&>();
    object.reserve(top.members->size());
    for (auto& [name, value] : *top.members)
        object.emplace_back(std::move(name), std::move(value));
    open_.pop_back();
    return true;
}

bool DocumentBuilder::start_array(std::size_t) {
    Value* array = Begin(Value::array());
    open_.push_back({array, nullptr, nullptr});
    return true;
}

bool DocumentBuilder::end_array() {
    open_.pop_back();
    return true;
}

bool DocumentBuilder::parse_error(std::size_t position, const std::string&,
                                  const nlohmann::detail::exception& error) {
    throw Base::FormatException("Invalid JSON " +
                                DescribeSyntaxError(text_, position, ReasonOf(error.what())));
}

} // namespace Json
