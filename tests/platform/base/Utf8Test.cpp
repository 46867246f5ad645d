/*
 * Checks UTF-8 decoding, repair, counting and validation against one another on the same bytes.
 * DecodeUtf8 is tested one character at a time, and its verdict must match IsValidUtf8. Repair and
 * the length and UTF-16 functions must then split broken text at the same places. The last tests
 * move a character through longer text, because validation handles runs of bytes together and a
 * fault could depend on position.
 */
#include "platform/base/Utf8.h"

#include <gtest/gtest.h>

#include "platform/base/Utf16.h"

using namespace Base;

namespace {
// U+FFFD, the replacement character, as its three UTF-8 bytes.
constexpr const char* kFFFD = "\xEF\xBF\xBD";
}

// The length of an invalid part is how far a reader skips: 1 where the second byte already cannot
// follow the lead, 2 for E4 B8 without its third byte. The cut flag is set only when the text ends
// inside a character that was well formed so far, so more bytes could still complete it; E4 B8
// followed by "A" is broken for good.
TEST(Utf8, EachRuleOfWellFormedText) {
    struct Case {
        const char* name;
        std::string_view bytes;
        char32_t codePoint;
        std::size_t length;
        bool valid;
        bool cut;
    } cases[] = {
        {"ascii", "A", U'A', 1, true, false},
        {"two bytes", "\xC3\xA9", U'\u00E9', 2, true, false},
        {"three bytes", "\xE4\xB8\x80", U'\u4E00', 3, true, false},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true, false},
        {"highest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true, false},
        {"overlong C0 80", std::string_view("\xC0\x80", 2), kReplacementCharacter, 1, false, false},
        {"overlong C1", "\xC1\xBF", kReplacementCharacter, 1, false, false},
        {"overlong E0 80 80", "\xE0\x80\x80", kReplacementCharacter, 1, false, false},
        {"overlong F0 80 80 80", "\xF0\x80\x80\x80", kReplacementCharacter, 1, false, false},
        {"surrogate ED A0 80", "\xED\xA0\x80", kReplacementCharacter, 1, false, false},
        {"surrogate ED BF BF", "\xED\xBF\xBF", kReplacementCharacter, 1, false, false},
        {"past U+10FFFF F4 90", "\xF4\x90\x80\x80", kReplacementCharacter, 1, false, false},
        {"lead F5", "\xF5\x80\x80\x80", kReplacementCharacter, 1, false, false},
        {"lone continuation", "\x80", kReplacementCharacter, 1, false, false},
        {"truncated by the end", "\xE4\xB8", kReplacementCharacter, 2, false, true},
        {"truncated four", "\xF0\x9F\x98", kReplacementCharacter, 3, false, true},
        {"truncated by ASCII", "\xE4\xB8" "A", kReplacementCharacter, 2, false, false},
    };
    for (const auto& c : cases) {
        const Utf8Char d = DecodeUtf8(c.bytes, 0);
        EXPECT_EQ(d.codePoint, c.codePoint) << c.name;
        EXPECT_EQ(d.length, c.length) << c.name;
        EXPECT_EQ(d.valid, c.valid) << c.name;
        EXPECT_EQ(d.cut, c.cut) << c.name;
        // The whole text is valid only if its one character is valid and reaches the end.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid && c.length == c.bytes.size()) << c.name;
    }
}

// ED A0 80 gives three replacements because A0 may not follow ED, so each byte fails alone; F0 9F
// 98 is a proper beginning and gives one.
TEST(Utf8, AnIllFormedPartBecomesOneReplacementAndTheRestIsKept) {
    struct Case {
        std::string_view bytes;
        std::string repaired;
    } cases[] = {
        {std::string_view("a\xC0\x80z", 4), std::string("a") + kFFFD + kFFFD + "z"},
        {"\xE4\xB8" "A", std::string(kFFFD) + "A"},
        {"\xED\xA0\x80", std::string(kFFFD) + kFFFD + kFFFD},
        {"\xF0\x9F\x98", kFFFD},
        {"中文 ok", "中文 ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepairedUtf8(c.bytes), c.repaired);
        EXPECT_TRUE(IsValidUtf8(RepairedUtf8(c.bytes)));
    }
}

TEST(Utf8, EveryReaderAgreesOnTheSameBytes) {
    const std::string_view overlong("\xC0\x80", 2);
    EXPECT_EQ(Utf8Length(overlong), 2u);
    EXPECT_EQ(Utf16Length(overlong), 2u);
    EXPECT_EQ(ToUtf16(overlong), (std::u16string{u'\uFFFD', u'\uFFFD'}));
    EXPECT_EQ(Utf8Length("一二三四五六"), 6u);
    EXPECT_EQ(Utf8Length("a😀"), 2u);
    // One for the letter and two for the emoji, which needs a surrogate pair.
    EXPECT_EQ(Utf16Length("a😀"), 3u);
}

// ASCII is checked a word at a time: a character that is not ASCII is found at every place in a word.
TEST(Utf8, ACharacterAfterAsciiIsCheckedWhereverItStarts) {
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(24, 'a');
        text.replace(at, 3, "\xE4\xB8\x80");
        EXPECT_TRUE(IsValidUtf8(text)) << at;
        // Turns the lead byte into a lone continuation byte.
        text[at] = '\x80';
        EXPECT_FALSE(IsValidUtf8(text)) << at;
        // Two bytes and a letter replace three bytes, so the text keeps its 24 bytes and nothing
        // after it shifts.
        text.replace(at, 3, "\xC3\xA9z");
        EXPECT_TRUE(IsValidUtf8(text)) << at;
        text[at + 1] = 'z';
        EXPECT_FALSE(IsValidUtf8(text)) << at;
    }
}

// Runs of three-byte characters are checked several at a time: a character of a narrower range, or a
// broken one, is found at every place in such a run.
TEST(Utf8, EveryCharacterOfAThreeByteRunIsChecked) {
    // The valid rows include the edges U+0800, U+D7FF and U+FFFF. Every row is three bytes long,
    // so the characters after it keep their places.
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"\xE0\xA0\x80", true},  {"\xED\x9F\xBF", true},  {"\xEF\xBF\xBF", true},
        {"\xE0\x80\x80", false}, {"\xED\xA0\x80", false}, {"\xE4\x38\x80", false},
        {"\xE4\xB8\xC0", false}, {"\xF4\x80\x80", false}, {"\xC3\xA9" "a", true},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at < 8; ++at) {
            std::string text;
            for (std::size_t i = 0; i < 8; ++i)
                text += i == at ? c.bytes : "\xE4\xB8\x80";
            EXPECT_EQ(IsValidUtf8(text), c.valid) << testing::PrintToString(c.bytes) << " at " << at;
            // Three letters in front move the run to another alignment.
            EXPECT_EQ(IsValidUtf8("abc" + text + "xyz"), c.valid) << testing::PrintToString(c.bytes) << " at " << at;
        }
    }
}
