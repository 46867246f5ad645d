#include "framework/core/EngineExtentionNumbers.h"

#include "platform/base/Errors.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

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

} // namespace

void ThrowNumberError(NumberStatus status, const char* typeName) {
    if (status == NumberStatus::Overflow)
        throw Base::OverflowException(std::string("Value was either too large or too small for ") + typeName +
                                      ".");
    throw Base::FormatException(std::string(kFormatMessage));
}

NumberStatus TryParseFloat(std::string_view text, float& value) noexcept {
    text = TrimWhite(text);
    if (text == "NaN") {
        value = std::numeric_limits<float>::quiet_NaN();
        return NumberStatus::Ok;
    }
    if (text == "Infinity" || text == "-Infinity") {
        value = text.front() == '-' ? -std::numeric_limits<float>::infinity()
                                    : std::numeric_limits<float>::infinity();
        return NumberStatus::Ok;
    }

    // Check the grammar and note what the standard reader cannot take (a '+' sign, group separators),
    // and where the first significant digit sits, to tell overflow from underflow.
    const std::size_t n = text.size();
    std::size_t i = 0;
    const bool plus = n > 0 && text[0] == '+';
    if (n > 0 && (text[0] == '+' || text[0] == '-')) ++i;
    bool anyDigit = false, separators = false, significant = false;
    int64_t leadingExponent = 0; // decimal exponent of the first significant digit, before the exponent part
    for (; i < n; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            anyDigit = true;
            if (c != '0' || significant) {
                if (significant) ++leadingExponent;
                significant = true;
            }
        } else if (c == ',' && anyDigit) {
            separators = true;
        } else {
            break;
        }
    }
    if (i < n && text[i] == '.') {
        ++i;
        for (int64_t position = -1; i < n && IsDigit(text[i]); ++i, --position) {
            anyDigit = true;
            if (text[i] != '0' && !significant) {
                significant = true;
                leadingExponent = position;
            }
        }
    }
    if (!anyDigit) return NumberStatus::Format;
    int64_t exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i == n || !IsDigit(text[i])) return NumberStatus::Format;
        for (; i < n && IsDigit(text[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent) exponent = -exponent;
    }
    if (i != n) return NumberStatus::Format;

    std::string_view digits = text.substr(plus ? 1 : 0);
    std::string cleaned;
    if (separators) {
        cleaned.reserve(digits.size());
        for (char c : digits)
            if (c != ',') cleaned += c;
        digits = cleaned;
    }
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (end != digits.data() + digits.size()) return NumberStatus::Format;
    if (error == std::errc::result_out_of_range) {
        if (significant && leadingExponent + exponent >= 0) return NumberStatus::Overflow;
        value = text.front() == '-' ? -0.0f : 0.0f;
        return NumberStatus::Ok;
    }
    if (error != std::errc()) return NumberStatus::Format;
    value = parsed;
    return NumberStatus::Ok;
}

float ParseFloat(std::string_view text) {
    float value = 0.0f;
    if (const NumberStatus status = TryParseFloat(text, value); status != NumberStatus::Ok)
        ThrowNumberError(status, "a Single");
    return value;
}

std::string FloatToString(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::array<char, 32> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

} // namespace KX::EngineExtention
