// The system's rules for numbers in text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keplets {

double TextToNumber(std::string_view text);
// Nearest, halves to even; -2147483648 outside the 32-bit range and for NaN.
std::int32_t RoundToInteger(double x);
std::string IntegerToText(std::int32_t i);
std::string NumberToText(double x);  // "%.16g"

// The nearest whole number, halves to the even one; infinities and NaN come
// back unchanged.
double RoundHalfToEven(double x);
// RoundHalfToEven as a 64-bit integer; nothing when the result does not fit
// (or for NaN).
std::optional<std::int64_t> RoundToInteger64(double x);
// RoundToInteger(TextToNumber(text)), without the detour through a double for
// the common case of plain decimal integers.
std::int32_t TextToRoundedInteger(std::string_view text);
// IntegerToText into an existing text, reusing its storage.
void AssignIntegerText(std::string& out, std::int32_t i);

}  // namespace keplets
