/*
 * Turns decimal text into floats and back in one fixed format, leaving the arithmetic to the
 * standard reader and writer. Reading goes in stages: trim white space, take the three special
 * words, check the whole text against the grammar, then convert; a failed read returns a status
 * and leaves the output untouched. The grammar check also records where the number's magnitude
 * lies, because the standard reader reports overflow and underflow with the same error. The strict
 * reader wraps this path and turns a failed status into an exception.
 */
#include "framework/core/EngineExtentionNumbers.h"

#include "platform/base/Errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace KX::EngineExtention {

namespace {

constexpr std::string_view kFormatMessage = "Input string was not in a correct format.";

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view TrimWhite(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsNumberWhite(text[begin]))
        ++begin;
    while (end > begin && IsNumberWhite(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// What the grammar check learnt about a decimal text: what the standard reader cannot take (a '+' sign,
// group separators), and where the first significant digit sits, to tell overflow from underflow.
struct DecimalShape {
    bool plus = false;
    bool separators = false;
    bool significant = false;
    int64_t leadingExponent = 0; // decimal exponent of the first significant digit, before the exponent part
    int64_t exponent = 0;
};

// Matches exact case only, so "nan" and "+Infinity" go on to the grammar check, which rejects
// them.
bool TryParseSpecial(std::string_view text, float& value) {
    if (text == "NaN") {
        value = std::numeric_limits<float>::quiet_NaN();
        return true;
    }
    if (text == "Infinity" || text == "-Infinity") {
        value = text.front() == '-' ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
        return true;
    }
    return false;
}

// Check the grammar: sign, digits with group separators, fraction, exponent.
std::optional<DecimalShape> CheckGrammar(std::string_view text) {
    DecimalShape shape;
    const std::size_t n = text.size();
    std::size_t i = 0;
    shape.plus = n > 0 && text[0] == '+';
    if (n > 0 && (text[0] == '+' || text[0] == '-')) ++i;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            // Leading zeros don't count; after the first significant digit each further one raises
            // the exponent, so "0123" ends at 2.
            if (c != '0' || shape.significant) {
                if (shape.significant) ++shape.leadingExponent;
                shape.significant = true;
            }
        } else if (c == ',' && anyDigit) {
            // Group widths are not checked: "1,,2" reads as 12, while a comma before the first
            // digit makes the text malformed.
            shape.separators = true;
        } else {
            break;
        }
    }
    if (i < n && text[i] == '.') {
        ++i;
        for (int64_t position = -1; i < n && IsDigit(text[i]); ++i, --position) {
            anyDigit = true;
            if (text[i] != '0' && !shape.significant) {
                shape.significant = true;
                // "0.005" gives -3, the place of the 5.
                shape.leadingExponent = position;
            }
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i == n || !IsDigit(text[i])) return std::nullopt;
        // Digits past the cap are consumed but not added, so a very long exponent stays below a
        // million instead of overflowing.
        for (; i < n && IsDigit(text[i]); ++i)
            if (shape.exponent < 100000) shape.exponent = shape.exponent * 10 + (text[i] - '0');
        if (negativeExponent) shape.exponent = -shape.exponent;
    }
    if (i != n) return std::nullopt;
    return shape;
}

// Convert with the standard reader, on the text without what it cannot take.
NumberStatus Convert(std::string_view text, const DecimalShape& shape, float& value) {
    std::string_view digits = text.substr(shape.plus ? 1 : 0);
    // Declared outside the branch because digits views it until the conversion ends.
    std::string cleaned;
    if (shape.separators) {
        cleaned.reserve(digits.size());
        for (char c : digits)
            if (c != ',') cleaned += c;
        digits = cleaned;
    }
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (end != digits.data() + digits.size()) return NumberStatus::Format;
    if (error == std::errc::result_out_of_range) {
        // "1e400" gives 0 + 400 and overflows; "0.001e-400" gives -3 - 400, too small, and becomes
        // a zero that keeps its sign.
        if (shape.significant && shape.leadingExponent + shape.exponent >= 0) return NumberStatus::Overflow;
        value = text.front() == '-' ? -0.0f : 0.0f;
        return NumberStatus::Ok;
    }
    if (error != std::errc()) return NumberStatus::Format;
    value = parsed;
    return NumberStatus::Ok;
}

} // namespace

void ThrowNumberError(NumberStatus status, const char* typeName) {
    // Any status but Overflow takes the format path, and typeName is then unused.
    if (status == NumberStatus::Overflow)
        throw Base::OverflowException(std::string("Value was either too large or too small for ") + typeName +
                                      ".");
    throw Base::FormatException(std::string(kFormatMessage));
}

NumberStatus TryParseFloat(std::string_view text, float& value) noexcept {
    text = TrimWhite(text);
    if (TryParseSpecial(text, value)) return NumberStatus::Ok;
    const std::optional<DecimalShape> shape = CheckGrammar(text);
    if (!shape) return NumberStatus::Format;
    return Convert(text, *shape, value);
}

float ParseFloat(std::string_view text) {
    float value = 0.0f;
    if (const NumberStatus status = TryParseFloat(text, value); status != NumberStatus::Ok)
        ThrowNumberError(status, "a Single");
    return value;
}

std::string FloatToString(float value) {
    // The standard writer would give "nan" and "inf", which the reader here rejects.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::array<char, 32> buffer;
    // Without a precision argument this writes the shortest digits that read back to the same
    // float, which fit 32 characters with room to spare.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

} // namespace KX::EngineExtention
