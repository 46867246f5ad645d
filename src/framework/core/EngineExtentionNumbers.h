#pragma once
// The number reading every value parser shares: the platform's standard integer and float grammar in
// the invariant number format ('.' decimal point, ',' group separator, '-' and '+' signs).
//
// Integers: optional white space (tab, line feed, vertical tab, form feed, carriage return, space) on
// both sides, an optional leading sign, one or more decimal digits.
// Floats: the same, with group separators among the integer digits (after the first one), an optional
// decimal point with fraction digits, and an optional exponent; at least one digit in all. "NaN",
// "Infinity" and "-Infinity" read as those values. A float too small for the type reads as zero.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base/Export.h"

namespace KX::EngineExtention {

enum class NumberStatus { Ok, Format, Overflow };

constexpr bool IsNumberWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Inline: the list and map readers call it once per piece.
template <class Signed> NumberStatus TryParseInteger(std::string_view text, Signed& value) noexcept {
    using Magnitude = std::make_unsigned_t<Signed>;
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsNumberWhite(text[begin]))
        ++begin;
    while (end > begin && IsNumberWhite(text[end - 1]))
        --end;
    bool negative = false;
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) negative = text[begin++] == '-';
    // The unsigned reader takes no sign of its own, so a second sign is a format error here.
    if (begin == end || text[begin] < '0' || text[begin] > '9') return NumberStatus::Format;
    Magnitude magnitude = 0;
    const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, magnitude);
    if (stop != text.data() + end) return NumberStatus::Format;
    const Magnitude limit = static_cast<Magnitude>(std::numeric_limits<Signed>::max()) + (negative ? 1u : 0u);
    if (error == std::errc::result_out_of_range || magnitude > limit) return NumberStatus::Overflow;
    value = negative ? static_cast<Signed>(Magnitude{0} - magnitude) : static_cast<Signed>(magnitude);
    return NumberStatus::Ok;
}

inline NumberStatus TryParseInt(std::string_view text, int32_t& value) noexcept {
    return TryParseInteger(text, value);
}
inline NumberStatus TryParseLong(std::string_view text, int64_t& value) noexcept {
    return TryParseInteger(text, value);
}
KX_API NumberStatus TryParseFloat(std::string_view text, float& value) noexcept;

// Raises Base::FormatException or Base::OverflowException (naming `typeName`, "an Int32") for a status
// other than Ok.
[[noreturn]] KX_API void ThrowNumberError(NumberStatus status, const char* typeName);

// Strict: Base::FormatException for text that is not a number, Base::OverflowException for one out of
// the type's range.
inline int32_t ParseInt(std::string_view text) {
    int32_t value = 0;
    if (const NumberStatus status = TryParseInt(text, value); status != NumberStatus::Ok)
        ThrowNumberError(status, "an Int32");
    return value;
}
inline int64_t ParseLong(std::string_view text) {
    int64_t value = 0;
    if (const NumberStatus status = TryParseLong(text, value); status != NumberStatus::Ok)
        ThrowNumberError(status, "an Int64");
    return value;
}
KX_API float ParseFloat(std::string_view text);

// The shortest text that ParseFloat reads back to the same value.
KX_API std::string FloatToString(float value);

} // namespace KX::EngineExtention
