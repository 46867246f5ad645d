/*
 * Checks what Json::Parse accepts, which type and value it gives to numbers, and what its error
 * messages say. Most inputs are built as text, because their size, depth or embedded bytes are the
 * point. Failing inputs go through one helper that turns the exception into its message, so a test
 * can look for the reason, the place and the length of the excerpt. Accepted inputs are read
 * through the nodes or written back with Json::Write, which also shows that members keep their
 * order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <sys/resource.h>

#include "platform/base/Errors.h"
#include "platform/json/Json.h"

namespace {

std::string ObjectOf(int members) {
    std::string text = "{";
    // Counts down, so three members give k2, k1, k0 with the values 2, 1, 0.
    for (int i = members - 1; i >= 0; --i)
        text += (i == members - 1 ? "\"k" : ",\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

// Returns the parser's message, or an empty string when the text parses. Only FormatException is
// caught; another exception would fail the calling test.
std::string ErrorOf(const std::string& text) {
    try {
        Json::Parse(text);
    } catch (const Base::FormatException& e) {
        return e.what();
    }
    return {};
}

long PeakResidentKiB() {
    // ru_maxrss is a high-water mark that does not fall when memory is freed, so a difference of
    // two readings shows only how far the peak has risen. Linux reports it in KiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(JsonTest, LargeObjectKeepsDocumentOrder) {
    // Names run downwards, so a sorted map would turn the order round.
    const Json::Document document = Json::Parse(ObjectOf(100'000));
    const Json::Node& value = document.Root();
    ASSERT_EQ(value.Size(), 100'000u);
    EXPECT_EQ(value.Members().front().name, "k99999");
    EXPECT_EQ(value.Members().back().name, "k0");
    EXPECT_EQ(value.Find("k500")->Int64(), 500);
    Json::Reader reader(value, Json::Match::IgnoreCase, "Big");
    // The reader was made with IgnoreCase, so the capital K still finds k12345.
    ASSERT_NE(reader.Find("K12345"), nullptr);
    EXPECT_EQ(reader.Find("K12345")->Int64(), 12345);
}

TEST(JsonTest, RepeatedNameKeepsFirstPlaceAndLastValue) {
    for (const int members : {3, 40}) {
        std::string text = ObjectOf(members);
        // Drops the closing brace so that more members can be appended.
        text.pop_back();
        text += R"(,"k1":"again","z":{"k1":1,"k1":2}})";
        const Json::Document document = Json::Parse(text);
        const Json::Node& value = document.Root();
        // Only z is new; the repeated k1 adds nothing. With three members the order is k2, k1, k0,
        // z, and k1 keeps index 3 - 2 = 1.
        EXPECT_EQ(value.Size(), static_cast<std::size_t>(members) + 1) << members;
        EXPECT_EQ(value.Find("k1")->String(), "again");
        EXPECT_EQ(value.Members()[members - 2].name, "k1");
        EXPECT_EQ(Json::Write(Json::ToValue(*value.Find("z"))), R"({"k1":2})");
        EXPECT_EQ(value.Members().back().name, "z");
    }
    EXPECT_EQ(Json::Write(Json::ToValue(Json::Parse(R"({"b":[1,{"c":null}],"a":true})").Root())),
              R"({"b":[1,{"c":null}],"a":true})");
}

TEST(JsonTest, SyntaxErrorNamesThePlaceWithAShortExcerpt) {
    // Bytes count from one: the opening line takes 2, and byte 13 is the blank after tru, where
    // the literal breaks. The excerpt escapes the newline and the quotes, which keeps the message
    // on one line.
    EXPECT_EQ(ErrorOf("{\n  \"a\": tru }"),
              "Invalid JSON at byte 13 (line 2, column 12): syntax error while parsing value - invalid "
              "literal, near \"{\\x0A  \\\"a\\\": tru }\"");

    constexpr std::size_t huge = 1 << 20;
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    // A token or a text of a megabyte comes before each fault, so a message that quoted it whole
    // would break the limit of 400 below.
    const Case cases[] = {
        {"unterminated string", "{\"a\":\"" + std::string(huge, 'x'), "missing closing quote"},
        {"long number", "[" + std::string(huge, '1') + "e99999]", "number overflow"},
        {"bad token after a long text", "[\"" + std::string(huge, 'y') + "\" 7]", "expected ']'"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.text);
        EXPECT_LE(error.size(), 400u) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("line 1"), std::string::npos) << c.what << ": " << error;
    }
}

TEST(JsonTest, TrailingTextAndEmptyInputAreErrors) {
    EXPECT_FALSE(ErrorOf("{} x").empty());
    EXPECT_FALSE(ErrorOf("").empty());
    // A UTF-8 byte order mark and blanks around the value are skipped. The blank after \xBF also
    // ends the hex escape, which would otherwise swallow the 7.
    EXPECT_EQ(Json::Parse("\xEF\xBB\xBF 7 ").Root().Int64(), 7);
}

// Read as the JSON library reads them, also at the edges of each type (a zero with an exponent once
// reached undefined behaviour inside the reader's own conversion).
TEST(JsonTest, NumbersKeepTheirTypeAndValue) {
    const Json::Document document = Json::Parse(
        "[0e72, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809,"
        " 0.1, 1e-400, 2.5E+3]");
    const auto read = document.Root().Items();
    // An exponent makes a number a float, even when its value is zero.
    EXPECT_TRUE(read[0].IsFloat());
    EXPECT_EQ(read[0].Double(), 0.0);
    EXPECT_TRUE(read[1].IsInteger());
    EXPECT_EQ(read[1].Int64(), 0);
    // The largest uint64 stays an integer; one more, 2 to the power 64, no longer fits and becomes
    // a float.
    EXPECT_TRUE(read[2].IsUnsigned());
    EXPECT_EQ(read[2].Uint64(), UINT64_MAX);
    EXPECT_TRUE(read[3].IsFloat());
    EXPECT_EQ(read[3].Double(), 18446744073709551616.0);
    EXPECT_EQ(read[4].Int64(), INT64_MIN);
    // One below INT64_MIN, so it falls back to a float as well.
    EXPECT_TRUE(read[5].IsFloat());
    EXPECT_EQ(read[6].Double(), 0.1);
    // Too small for a double, so it becomes zero; too large, as in 1e400 below, is an error
    // instead.
    EXPECT_EQ(read[7].Double(), 0.0);
    EXPECT_EQ(read[8].Double(), 2500.0);
    EXPECT_EQ(Json::Parse("{\"a\": 7}").Root().Find("a")->Int64(), 7);
    EXPECT_NE(ErrorOf("[1e400]").find("number overflow"), std::string::npos) << ErrorOf("[1e400]");
}

TEST(JsonTest, NulByteAnywhereIsAnError) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each NUL, where a plain C string would end. The NULs
    // stand after a number, between two objects, inside a string and at the very end.
    for (const std::string& text : {"123\0garbage"s, "{\"a\":1}\0{\"b\":2}"s, "{\"a\":\"x\0y\"}"s, "[1]\0"s}) {
        const std::string error = ErrorOf(text);
        EXPECT_NE(error.find("NUL byte"), std::string::npos) << error;
        EXPECT_NE(error.find("\\x00"), std::string::npos) << error;
    }
}

TEST(JsonTest, NestingIsBoundedAndCheap) {
    // 6 MB of nested objects stop at the nesting limit instead of building a million levels.
    std::string deep;
    for (int i = 0; i < 1'000'000; ++i)
        deep += "{\"a\":";
    // Read after the text is built, so that its own memory does not count against the parser.
    const long peakBefore = PeakResidentKiB();
    const std::string error = ErrorOf(deep);
    EXPECT_LT(PeakResidentKiB() - peakBefore, static_cast<long>(3 * deep.size() / 1024));
    EXPECT_NE(error.find("nested deeper than 512 levels"), std::string::npos) << error;
    // Each level takes 5 bytes, so 512 levels fill 2560 and the brace of level 513 is byte 2561.
    EXPECT_NE(error.find("at byte 2561 "), std::string::npos) << error;

    std::string within = "1";
    for (int i = 0; i < 512; ++i)
        within = "[" + within + "]";
    // Exactly 512 levels pass, also through ToValue and Write: 1 + 2 * 512 = 1025 characters go in
    // and come out. One more bracket is refused.
    EXPECT_EQ(Json::Write(Json::ToValue(Json::Parse(within).Root())).size(), within.size());
    EXPECT_FALSE(ErrorOf("[" + within + "]").empty());
}
