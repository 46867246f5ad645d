/*
 * Checks lengths, prefixes and substrings of UTF-8 text that are counted in UTF-16 units, and the
 * conversion both ways.
 */
#include "platform/base/Utf16.h"

#include <gtest/gtest.h>

using namespace Base;

TEST(Utf16, LengthCountsSurrogatePairsAsTwoUnits) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("等待网络"), 4u);
    EXPECT_EQ(Utf16Length("a😀b"), 4u);
    EXPECT_EQ(Utf16Length("\xff\xfe"), 2u); // invalid bytes: one unit each
}

TEST(Utf16, PrefixNeverSplitsACharacter) {
    struct Case {
        const char* text;
        std::size_t units;
        const char* expected;
    } cases[] = {
        {"abc", 2, "ab"}, {"abc", 10, "abc"}, {"a😀b", 1, "a"}, {"a😀b", 2, "a"},
        {"a😀b", 3, "a😀"}, {"等待", 1, "等"},  {"", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16Prefix(c.text, c.units), c.expected) << c.text << " " << c.units;
}

TEST(Utf16, SubstringAndRoundTrip) {
    // The emoji takes units 2 and 3 and c is unit 4, so three units from 2 give both.
    EXPECT_EQ(Utf16Substring("ab😀cd", 2, 3), "😀c");
    EXPECT_EQ(ToUtf8(ToUtf16("混合 text 😀")), "混合 text 😀");
    EXPECT_EQ(ToUtf16("😀").size(), 2u);
}
