/*
 * Fixes the grammar for reading integers and floats from text, and for writing floats back. The
 * Try readers return a status and pass the number through a reference, while the strict readers
 * turn the same failures into exceptions. Each table row gives a text, the expected status and,
 * for Ok, the value.
 */
#include "framework/core/EngineExtentionNumbers.h"
#include "platform/base/Errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace KX::EngineExtention;

namespace {

constexpr auto Ok = NumberStatus::Ok;
constexpr auto Format = NumberStatus::Format;
constexpr auto Overflow = NumberStatus::Overflow;

// Lets a failed comparison print a word instead of a raw enum value. Anything that is neither Ok
// nor Format is named Overflow.
const char* Name(NumberStatus status) {
    return status == Ok ? "Ok" : status == Format ? "Format" : "Overflow";
}

} // namespace

TEST(NumberText, IntegersFollowThePlatformGrammar) {
    // The lowest value is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus is applied. The no-break space row splits its string so that the digit 1 is not
    // taken as part of the hex escape.
    const struct {
        const char* text;
        NumberStatus status;
        int32_t value;
    } cases[] = {
        {"42", Ok, 42},
        {" \t42\r\n", Ok, 42},
        {"\v-7\f", Ok, -7},
        {"+5", Ok, 5},
        {"007", Ok, 7},
        {"-0", Ok, 0},
        {"2147483647", Ok, 2147483647},
        {"-2147483648", Ok, -2147483647 - 1},
        {"00000000000000000000001", Ok, 1},
        {"2147483648", Overflow, 0},
        {"-2147483649", Overflow, 0},
        {"99999999999999999999999", Overflow, 0},
        {"", Format, 0},
        {"   ", Format, 0},
        {"+", Format, 0},
        {"-", Format, 0},
        {"1 2", Format, 0},
        {"- 5", Format, 0},
        {"+-5", Format, 0},
        {"--5", Format, 0},
        {"5-", Format, 0},
        {"1,000", Format, 0}, // group separators are for floats only
        {"1.0", Format, 0},
        {"1e3", Format, 0},
        {"0x10", Format, 0},
        {"\xC2\xA0"
         "1",
         Format, 0},                 // no-break space is not white space here
        {"\xEF\xBC\x91", Format, 0}, // full-width digit one
        {"99999999999x", Format, 0}, // a malformed text is a format error even when too long
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a reader that reports Ok without storing a result
        // is caught.
        int32_t value = -99;
        EXPECT_STREQ(Name(TryParseInt(c.text, value)), Name(c.status)) << '"' << c.text << '"';
        // The zeros in the failing rows are fillers; what the reader leaves in the variable after
        // a failure is not checked.
        if (c.status == Ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The negative side reaches one further than the positive: -9223372036854775808 is read, but the
// same digits without the minus overflow. 2147483648, too large for the 32-bit reader, is fine
// here.
TEST(NumberText, LongsCoverTheSixtyFourBitRange) {
    int64_t value = 0;
    EXPECT_EQ(TryParseLong("9223372036854775807", value), Ok);
    EXPECT_EQ(value, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(TryParseLong(" -9223372036854775808 ", value), Ok);
    EXPECT_EQ(value, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TryParseLong("9223372036854775808", value), Overflow);
    EXPECT_EQ(TryParseLong("-9223372036854775809", value), Overflow);
    EXPECT_EQ(TryParseLong("2147483648", value), Ok);
    EXPECT_EQ(TryParseLong("1.5", value), Format);
}

TEST(NumberText, FloatsAcceptPointExponentAndGroupSeparators) {
    const float inf = std::numeric_limits<float>::infinity();
    // Commas are skipped once a digit has been seen and until the point, so "1,,2" is 12, while
    // ",5" and "1.2,3" are format errors. Size is judged on the final value, not on the exponent:
    // "0e999999" is 0, but "1e999999999999999" overflows. NaN and Infinity are accepted in exactly
    // that spelling.
    const struct {
        const char* text;
        NumberStatus status;
        float value;
    } cases[] = {
        {"1.5", Ok, 1.5f},
        {" -2.25\t", Ok, -2.25f},
        {"+3", Ok, 3},
        {".5", Ok, 0.5f},
        {"-.5", Ok, -0.5f},
        {"5.", Ok, 5},
        {"1,234.5", Ok, 1234.5f},
        {"1,5", Ok, 15}, // a comma groups digits; it is never a decimal point
        {"1,,2", Ok, 12},
        {"1,", Ok, 1},
        {"1e3", Ok, 1000},
        {"1E-2", Ok, 0.01f},
        {"2.5e+2", Ok, 250},
        {"0e999999", Ok, 0},
        {"3.4028235e38", Ok, std::numeric_limits<float>::max()},
        {"1e-40", Ok, 1e-40f},
        {"1e-50", Ok, 0}, // too small reads as zero
        {"0.0000000000000000000000000000000000000000000000000001", Ok, 0},
        {"NaN", Ok, std::numeric_limits<float>::quiet_NaN()},
        {" Infinity ", Ok, inf},
        {"-Infinity", Ok, -inf},
        {"3.5e38", Overflow, 0},
        {"-1e39", Overflow, 0},
        {"1e999999999999999", Overflow, 0},
        {"100000000000000000000000000000000000000000", Overflow, 0},
        {"", Format, 0},
        {" ", Format, 0},
        {".", Format, 0},
        {"-", Format, 0},
        {",5", Format, 0},
        {"1.2,3", Format, 0},
        {"1.2.3", Format, 0},
        {"1e", Format, 0},
        {"1e+", Format, 0},
        {"e5", Format, 0},
        {"1.5f", Format, 0},
        {"1 .5", Format, 0},
        {"nan", Format, 0},
        {"inf", Format, 0},
        {"0x1p3", Format, 0},
        {"1|2", Format, 0},
    };
    for (const auto& c : cases) {
        float value = -99;
        EXPECT_STREQ(Name(TryParseFloat(c.text, value)), Name(c.status)) << '"' << c.text << '"';
        if (c.status != Ok) continue;
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << c.text;
        } else {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    float negativeZero = 1;
    // A negative number too small for a float becomes -0. Since -0 == 0, the sign bit has to be
    // looked at, and the variable starts at 1 so that the sign can come only from the reader.
    EXPECT_EQ(TryParseFloat("-1e-50", negativeZero), Ok);
    EXPECT_TRUE(std::signbit(negativeZero));
}

TEST(NumberText, StrictReadersRaiseTheirErrorsWithThePlatformMessages) {
    // Runs one strict reader and folds the exception's type and message into a single string, so
    // one comparison covers both.
    const auto message = [](auto parse) -> std::string {
        try {
            parse();
        } catch (const Base::Exception& e) {
            return std::string(e.TypeName()) + ": " + e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([] { ParseInt("x"); }), "FormatException: Input string was not in a correct format.");
    // 3000000000 lies above the 32-bit maximum of 2147483647 but is well formed, so the range
    // message is expected rather than the format one.
    EXPECT_EQ(message([] { ParseInt("3000000000"); }),
              "OverflowException: Value was either too large or too small for an Int32.");
    EXPECT_EQ(message([] { ParseLong("99999999999999999999"); }),
              "OverflowException: Value was either too large or too small for an Int64.");
    EXPECT_EQ(message([] { ParseFloat("1e40"); }),
              "OverflowException: Value was either too large or too small for a Single.");
    EXPECT_EQ(message([] { ParseFloat(""); }), "FormatException: Input string was not in a correct format.");
}

TEST(NumberText, FloatTextIsShortestAndReadsBack) {
    // These values strain a short text form: 0.1 has no exact binary value, 123456792 needs all
    // nine digits written out or an equivalent that reads back to it, and the rest cover signed
    // zero, both ends of the range, the smallest denormal and the infinities.
    const float values[] = {1.5f,
                            -2,
                            0.1f,
                            1e20f,
                            123456792,
                            1e-10f,
                            -0.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (float v : values) {
        const std::string text = FloatToString(v);
        // Compares bits rather than values, because == would accept 0 where -0 went in.
        EXPECT_EQ(std::bit_cast<uint32_t>(ParseFloat(text)), std::bit_cast<uint32_t>(v)) << text;
    }
    EXPECT_EQ(FloatToString(0.1f), "0.1");
    EXPECT_EQ(FloatToString(-2), "-2");
    // Only NaN-ness has to survive the round trip; the bit pattern is not compared.
    EXPECT_TRUE(std::isnan(ParseFloat(FloatToString(std::numeric_limits<float>::quiet_NaN()))));
}
