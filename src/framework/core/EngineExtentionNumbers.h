#pragma once
// The number reading every value parser shares: the platform's standard integer and float grammar in
// the invariant number format ('.' decimal point, ',' group separator, '-' and '+' signs).
//
// Integers: optional white space (tab, line feed, vertical tab, form feed, carriage return, space) on
// both sides, an optional leading sign, one or more decimal digits.
// Floats: the same, with group separators among the integer digits (after the first one), an optional
// decimal point with fraction digits, and an optional exponent; at least one digit in all. "NaN",
// "Infinity" and "-Infinity" read as those values. A float too small for the type reads as zero.
#include <cstdint>
#include <string>
#include <string_view>

namespace KX::EngineExtention {

enum class NumberStatus { Ok, Format, Overflow };

NumberStatus TryParseInt(std::string_view text, int32_t& value) noexcept;
NumberStatus TryParseLong(std::string_view text, int64_t& value) noexcept;
NumberStatus TryParseFloat(std::string_view text, float& value) noexcept;

// Strict: Base::FormatException for text that is not a number, Base::OverflowException for one out of
// the type's range.
int32_t ParseInt(std::string_view text);
int64_t ParseLong(std::string_view text);
float ParseFloat(std::string_view text);

// The shortest text that ParseFloat reads back to the same value.
std::string FloatToString(float value);

} // namespace KX::EngineExtention
