/*
 * Turns a string with rich-text tags into positioned characters, lines and links. Layout runs the
 * stages in order: ParseTags flattens the text into items, Advances measures them, WrapLines cuts
 * them into index ranges, and PlaceBoxes fills the records. Items and advances are parallel arrays
 * that the lines index into, so no stage may add or drop items after parsing. Setters only mark
 * the layout dirty; the layout getters and OnPopulateMesh call Layout first, which works again
 * only when the label is dirty or its rectangle changed.
 */
#include "platform/engine/text/TextLabel.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/base/Utf16.h"
#include "platform/base/Utf8.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/text/FontAsset.h"
#include "platform/engine/text/SpriteAsset.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

namespace {

// One unit of layout: a character, a sprite or a forced line break. The link field indexes the
// label's link records, spriteIndex its sprite asset, with -1 for none.
struct Item {
    char32_t character = 0;
    bool lineBreak = false;
    bool sprite = false;
    std::int32_t spriteIndex = -1;
    std::int32_t link = -1;
    Color color = Color::white();
};

// Tags taken out of the text with no further effect. Color and alpha are listed for forms ApplyTag
// does not handle itself, such as a color tag without a value.
constexpr std::array kStyleTags = {"b",         "i",      "u",      "s",       "sup",       "sub",
                                   "color",     "size",   "alpha",  "mark",    "font",      "material",
                                   "cspace",    "mspace", "indent", "voffset", "lowercase", "uppercase",
                                   "smallcaps", "nobr",   "style",  "margin",  "align",     "gradient"};

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// The value of `key=value` inside a tag's text, or of the tag itself for key "" (<sprite=x>).
std::string_view Attribute(std::string_view tag, std::string_view key) {
    std::size_t at = 0;
    if (!key.empty()) {
        at = tag.find(std::string(key) + "=");
        if (at == std::string_view::npos) return {};
        at += key.size();
    } else {
        at = tag.find('=');
        // A space before the first = means the value belongs to a named attribute: in "sprite
        // index=3" the tag itself has none.
        if (at == std::string_view::npos || tag.find(' ') < at) return {};
    }
    std::string_view rest = tag.substr(at + 1);
    // A quoted value runs to its closing quote and may hold spaces. When that quote is missing,
    // npos + 1 wraps to 0 and the value comes out empty.
    std::size_t end = rest.empty() || (rest.front() != '"' && rest.front() != '\'')
                          ? rest.find(' ')
                          : rest.find(rest.front(), 1) + 1;
    return Unquote(rest.substr(0, end));
}

bool IsStyleTag(std::string_view tag) {
    if (!tag.empty() && tag.front() == '/') tag.remove_prefix(1);
    const std::string_view name = tag.substr(0, tag.find_first_of("= "));
    return std::find(kStyleTags.begin(), kStyleTags.end(), name) != kStyleTags.end();
}

// Characters a line may break before or after without a space. The range takes in CJK ideographs
// and kana, and also U+FFFC, so sprites wrap the same way.
bool IsWide(char32_t c) {
    return c >= 0x2E80;
}

std::optional<float> HexByte(std::string_view digits) {
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // A single digit stands for itself doubled: F is 15 * 17 = 255, the same as FF.
    if (digits.size() == 1) value *= 17;
    return static_cast<float>(value) / 255.0f;
}

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the named colours rich text knows.
std::optional<Color> ParseColor(std::string_view value) {
    constexpr std::array<std::pair<std::string_view, Color>, 8> named = {{
        {"black", {0, 0, 0, 1}},
        {"blue", {0, 0, 1, 1}},
        {"green", {0, 1, 0, 1}},
        {"orange", {1, 0.5f, 0, 1}},
        {"purple", {0.627f, 0.125f, 0.941f, 1}},
        {"red", {1, 0, 0, 1}},
        {"white", {1, 1, 1, 1}},
        {"yellow", {1, 1, 0, 1}},
    }};
    for (const auto& [name, color] : named)
        if (value == name) return color;
    if (value.empty() || value.front() != '#') return std::nullopt;
    value.remove_prefix(1);
    // Up to four digits are read one per channel, more as pairs. F80 gives red 1, green 136/255
    // and blue 0 and leaves alpha at 1; five digits match neither 6 nor 8 and are refused.
    const std::size_t width = value.size() <= 4 ? 1 : 2;
    if (value.size() != 3 * width && value.size() != 4 * width) return std::nullopt;
    std::array<float, 4> channels = {1, 1, 1, 1};
    for (std::size_t c = 0; c < value.size() / width; ++c) {
        const auto channel = HexByte(value.substr(c * width, width));
        if (!channel) return std::nullopt;
        channels[c] = *channel;
    }
    return Color(channels[0], channels[1], channels[2], channels[3]);
}

struct Line {
    std::size_t begin;
    std::size_t end;
    float width;
};

// What the tags read so far apply to the next item.
struct TagState {
    std::int32_t link = -1;
    // Never empty: the white at the bottom is not popped, so back() has a colour to give.
    std::vector<Color> colors{Color::white()};
    float alpha = 1.0f;

    // The alpha tag scales the colour's own alpha: hex 80 in both gives 0.502 * 0.502, about
    // 0.252.
    Color Shown() const {
        Color color = colors.back();
        color.a *= alpha;
        return color;
    }
};

// Tries the tag's own value, then name, then index, all through the same lookup. An unmatched
// sprite still becomes an item, with index -1. Only the alpha in force is applied, so text colours
// do not tint it.
Item SpriteItem(std::string_view tag, const SpriteAsset* sprites, const TagState& state) {
    std::string_view name = Attribute(tag, "");
    if (name.empty()) name = Attribute(tag, "name");
    if (name.empty()) name = Attribute(tag, "index");
    Item item;
    item.sprite = true;
    item.character = U'\uFFFC';
    item.spriteIndex = sprites ? sprites->Find(name) : -1;
    item.link = state.link;
    item.color = Color(1, 1, 1, state.Shown().a);
    return item;
}

// False when the tag is none of ours, so that it stays as text.
bool ApplyTag(std::string_view tag, const SpriteAsset* sprites, std::vector<TextLinkInfo>& links, TagState& state,
              std::vector<Item>& items) {
    if (tag.rfind("sprite", 0) == 0) {
        items.push_back(SpriteItem(tag, sprites, state));
    } else if (tag.rfind("link", 0) == 0 && (tag.size() == 4 || tag[4] == '=' || tag[4] == ' ')) {
        TextLinkInfo info;
        info.linkID = std::string(Attribute(tag, ""));
        // -1 marks a link with no character yet; PlaceBoxes puts the first one's index here.
        info.linkTextfirstCharacterIndex = -1;
        links.push_back(std::move(info));
        state.link = static_cast<std::int32_t>(links.size()) - 1;
    } else if (tag == "/link") {
        state.link = -1;
    } else if (tag == "br") {
        items.push_back({U'\n', true});
    } else if (tag.rfind("color=", 0) == 0) {
        const auto color = ParseColor(Unquote(tag.substr(6)));
        // An unreadable colour pushes the current one again, so that its closing tag removes this
        // entry and not the outer colour.
        state.colors.push_back(color.value_or(state.colors.back()));
    } else if (tag == "/color") {
        if (state.colors.size() > 1) state.colors.pop_back();
    } else if (tag.rfind("alpha=", 0) == 0) {
        const auto value = Unquote(tag.substr(6));
        const auto byte = value.size() == 3 && value.front() == '#' ? HexByte(value.substr(1)) : std::nullopt;
        state.alpha = byte.value_or(state.alpha);
    } else if (tag == "/alpha") {
        state.alpha = 1.0f;
    } else {
        return IsStyleTag(tag);
    }
    return true;
}

// Tags to items: sprites and line breaks become items of their own, links mark the items inside them,
// colour and alpha tags colour the items inside them, other style tags are dropped and anything else
// stays as text.
std::vector<Item> ParseTags(std::string_view text, const SpriteAsset* sprites,
                            std::vector<TextLinkInfo>& links) {
    std::vector<Item> items;
    TagState state;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos &&
                ApplyTag(text.substr(i + 1, close - i - 1), sprites, links, state, items)) {
                i = close + 1;
                continue;
            }
        }
        // When a tag is refused or unclosed, just its < becomes text and scanning goes on right
        // behind it, so a real tag that starts before the same > is still found.
        const char32_t c = Base::ReadUtf8(text, i);
        Item item;
        item.character = c;
        item.lineBreak = c == U'\n';
        item.link = state.link;
        item.color = state.Shown();
        items.push_back(item);
    }

    return items;
}

std::vector<float> Advances(const std::vector<Item>& items, const FontAsset& face, const SpriteAsset* sprites,
                            float fontSize) {
    std::vector<float> advances(items.size(), 0.0f);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        if (item.lineBreak) continue;
        if (item.sprite) {
            // A sprite is as wide as the font size times its aspect: 64 by 32 at size 20 takes 40.
            // An unknown sprite, or one without height, counts as square.
            float aspect = 1.0f;
            if (item.spriteIndex >= 0) {
                const Rect r = sprites->sprites[static_cast<std::size_t>(item.spriteIndex)]->rect();
                if (r.height > 0.0f) aspect = r.width / r.height;
            }
            advances[k] = fontSize * aspect;
            continue;
        }
        advances[k] = face.Advance(item.character, fontSize);
        // Kerning needs a text character on both sides; a sprite's U+FFFC is only a placeholder.
        if (k > 0 && !items[k - 1].sprite && !items[k - 1].lineBreak)
            advances[k] += face.Kerning(items[k - 1].character, item.character, fontSize);
    }

    return advances;
}

// Greedy wrapping at spaces and around wide characters; `limit` is the width of a line.
std::vector<Line> WrapLines(const std::vector<Item>& items, const std::vector<float>& advances, float limit) {
    std::vector<Line> lines;
    auto emit = [&](std::size_t begin, std::size_t end) {
        float width = 0.0f;
        // Trailing spaces stay in the line's range but not in its width, so they do not shift
        // centred or right-aligned text.
        std::size_t visibleEnd = end;
        while (visibleEnd > begin && items[visibleEnd - 1].character == U' ')
            --visibleEnd;
        for (std::size_t k = begin; k < visibleEnd; ++k)
            width += advances[k];
        lines.push_back({begin, end, width});
    };
    std::size_t start = 0;
    float pen = 0.0f;
    // Where the current line may be cut; a value not above start means there is no such place yet.
    std::size_t breakAt = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (items[k].lineBreak) {
            emit(start, k);
            start = k + 1;
            pen = 0.0f;
            breakAt = 0;
            continue;
        }
        if (IsWide(items[k].character) && k > start) breakAt = k;
        // Spaces never cause a break and may hang past the limit. The k > start test puts at least
        // one item on a wrapped line, so an item wider than the limit is still placed and the loop
        // moves on. With limit 10 and advances of 4, "ab cd" overflows at c (12 + 4), is cut after
        // the space, and its first line measures 8.
        if (pen + advances[k] > limit && k > start && items[k].character != U' ') {
            // Break at the last opportunity (or before this character) and measure the new line afresh.
            const std::size_t end = breakAt > start ? breakAt : k;
            emit(start, end);
            start = end;
            pen = 0.0f;
            breakAt = 0;
            // The loop's ++k brings this back to start, so the items after the cut are measured
            // again. As end is above the old start, start is at least 1 and the subtraction does
            // not wrap.
            k = start - 1;
            continue;
        }
        pen += advances[k];
        if (items[k].character == U' ' || IsWide(items[k].character)) breakAt = k + 1;
    }
    // Text ending in a line break gets an empty last line; empty text gets no line.
    if (!items.empty()) emit(start, items.size());

    return lines;
}

// The width of the widest paragraph, as if nothing wrapped.
float UnwrappedWidth(const std::vector<Item>& items, const std::vector<float>& advances) {
    float unwrapped = 0.0f;
    float paragraph = 0.0f;
    for (std::size_t k = 0; k < items.size(); ++k) {
        // Trailing spaces count here, unlike in a line's width: "ab " at 4 each gives 12, not 8.
        paragraph = items[k].lineBreak ? 0.0f : paragraph + advances[k];
        unwrapped = std::max(unwrapped, paragraph);
    }
    return unwrapped;
}

// Boxes, aligned in the rectangle: the character, line and link records, and the text without its tags.
void PlaceBoxes(const std::vector<Item>& items, const std::vector<float>& advances,
                const std::vector<Line>& lines, const FontAsset& face, float fontSize,
                TextAlignment alignment, const Rect& area, TextInfo& info, std::string& parsed) {
    const float lineHeight = face.LineHeight(fontSize);
    const float ascender = face.Ascender(fontSize);
    const float descender = face.Descender(fontSize);
    const float block = static_cast<float>(lines.size()) * lineHeight;
    // Alignment values run row by row in threes: 5 gives column 2 (right) and row 1 (middle).
    const int column = static_cast<int>(alignment) % 3;
    const int row = static_cast<int>(alignment) / 3;
    // y grows upwards and the lines hang down from here. A block taller than the area spills out
    // below, at both ends, or above, by row.
    const float top = row == 0   ? area.yMax()
                      : row == 1 ? area.center().y + block * 0.5f
                                 : area.yMin() + block;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        TextLineInfo lineInfo;
        lineInfo.firstCharacterIndex = info.characterCount();
        lineInfo.width = line.width;
        float x = column == 0   ? area.xMin()
                  : column == 1 ? area.center().x - line.width * 0.5f
                                : area.xMax() - line.width;
        // With ascender 0.88, descender -0.12 and line height 1.2 at size 10 and top 100, the
        // first two baselines are 91.2 and 79.2, and the first line's boxes span 90 to 100.
        const float baseline = top - ascender - static_cast<float>(n) * lineHeight;
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const Item& item = items[k];
            if (item.lineBreak) continue;
            TextCharacterInfo character;
            character.character = item.character;
            character.isSprite = item.sprite;
            character.spriteIndex = item.spriteIndex;
            character.lineNumber = static_cast<std::int32_t>(n);
            character.color = item.color;
            character.box = Rect::MinMaxRect(x, baseline + descender, x + advances[k], baseline + ascender);
            x += advances[k];
            if (item.link >= 0) {
                TextLinkInfo& linkInfo = info.linkInfo[static_cast<std::size_t>(item.link)];
                // The count is this character's own index only because its record is pushed
                // further down; pushing first would shift it by one.
                if (linkInfo.linkTextfirstCharacterIndex < 0)
                    linkInfo.linkTextfirstCharacterIndex = info.characterCount();
                ++linkInfo.linkTextLength;
                if (!item.sprite) linkInfo.linkText += Base::CodePointToUtf8(item.character);
            }
            if (!item.sprite) parsed += Base::CodePointToUtf8(item.character);
            info.characterInfo.push_back(character);
        }
        // A forced break leaves its item between the two ranges, while a wrapped line begins where
        // the last one ended, so wrapping adds no newline to the parsed text.
        if (n + 1 < lines.size() && lines[n + 1].begin > line.end) parsed += '\n';
        lineInfo.characterCount = info.characterCount() - lineInfo.firstCharacterIndex;
        info.lineInfo.push_back(lineInfo);
    }
}

} // namespace

std::int32_t SpriteAsset::Find(std::string_view name) const {
    // Names win over positions: a sprite named "2" is found here before the digits are read as an
    // index. Of equal names the first counts.
    for (std::size_t i = 0; i < sprites.size(); ++i)
        if (sprites[i] && sprites[i]->name() == name) return static_cast<std::int32_t>(i);
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const auto index = std::stoul(std::string(name));
        if (index < sprites.size()) return static_cast<std::int32_t>(index);
    }
    return -1;
}

TextLabel::TextLabel() {
    useLegacyMeshGeneration = false;
}

// The layout itself waits until something asks for it, so several setters in a row cost one pass.
void TextLabel::MarkDirty() {
    layoutDirty_ = true;
    SetVerticesDirty();
}

void TextLabel::SetText(std::string value) {
    KX_ASSERT_MAIN_THREAD();
    if (value == text_) return;
    text_ = std::move(value);
    MarkDirty();
}

const std::shared_ptr<FontAsset>& TextLabel::font() const {
    return font_ ? font_ : FontAsset::Default();
}

void TextLabel::SetFont(std::shared_ptr<FontAsset> value) {
    font_ = std::move(value);
    MarkDirty();
}

void TextLabel::SetFontSize(float value) {
    fontSize_ = value;
    MarkDirty();
}

void TextLabel::SetAlignment(TextAlignment value) {
    alignment_ = value;
    MarkDirty();
}

void TextLabel::SetEnableWordWrapping(bool value) {
    enableWordWrapping_ = value;
    MarkDirty();
}

void TextLabel::SetSpriteAsset(std::shared_ptr<SpriteAsset> value) {
    spriteAsset_ = std::move(value);
    MarkDirty();
}

float TextLabel::preferredWidth() {
    Layout();
    return preferredWidth_;
}

float TextLabel::preferredHeight() {
    Layout();
    // Zero when no character is placed, even if the text holds line breaks. Wrapped lines count,
    // so the result depends on the current width.
    return info_.characterInfo.empty()
               ? 0.0f
               : static_cast<float>(info_.lineCount()) * font()->LineHeight(fontSize_);
}

std::string TextLabel::GetParsedText() {
    Layout();
    return parsed_;
}

// A later layout replaces the contents behind this reference, so pointers to its elements must not
// be kept.
const TextInfo& TextLabel::textInfo() {
    Layout();
    return info_;
}

// Picks up changes the setters cannot see, such as sprites edited in place within the asset.
void TextLabel::ForceMeshUpdate() {
    layoutDirty_ = true;
    Layout();
}

void TextLabel::Layout() {
    const auto* rect = rectTransform();
    const Rect area = rect ? rect->rect() : Rect();
    // Comparing the rectangle catches a resize without a setter call; the area steers both
    // wrapping and alignment.
    if (!layoutDirty_ && area == layoutRect_) return;
    layoutDirty_ = false;
    layoutRect_ = area;
    info_ = TextInfo();
    parsed_.clear();

    // Fills the link records first, since PlaceBoxes reaches them through the index in each item.
    const std::vector<Item> items = ParseTags(text_, spriteAsset_.get(), info_.linkInfo);
    const FontAsset& face = *font();
    const std::vector<float> advances = Advances(items, face, spriteAsset_.get(), fontSize_);
    const float limit =
        enableWordWrapping_ && area.width > 0.0f ? area.width : std::numeric_limits<float>::infinity();
    const std::vector<Line> lines = WrapLines(items, advances, limit);
    preferredWidth_ = UnwrappedWidth(items, advances);
    PlaceBoxes(items, advances, lines, face, fontSize_, alignment_, area, info_, parsed_);
    // A link around no characters still holds -1 here; it ends up with index 0 and length 0.
    for (auto& linkInfo : info_.linkInfo)
        if (linkInfo.linkTextfirstCharacterIndex < 0) linkInfo.linkTextfirstCharacterIndex = 0;
}

void TextLabel::OnPopulateMesh(VertexHelper& vh) {
    Layout();
    // Spaces have a box in the records but get no quad; sprites do get one.
    for (const auto& character : info_.characterInfo)
        if (character.character != U' ') vh.AddQuad(character.box.min(), character.box.max(), drawColor());
}

} // namespace Engine
