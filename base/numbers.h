// The system's rules for numbers in text, and the two other readings of
// numbers: label addresses in program files and the integer properties of
// controls. They share their digits (base/digits.h) but differ on purpose:
//
//   text            TextToNumber  AddressTextToNumber  ReadControlInteger
//   "&17"           15            0                    15
//   "-5"            -5            0                    -5
//   "1.5"           1.5           1                    1
//   "1e3"           1000          1                    1
//   "99999999999"   99999999999   4294967295           -1
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keplets {

// Blanks skipped; "&H", "&O", "&B" (either case) for hexadecimal, octal and
// binary, and an ampersand followed by anything else for octal digits right
// after it; otherwise the longest decimal number at the start, with an
// exponent after E, e, D or d; 0 when there is none.
double TextToNumber(std::string_view text);
// Nearest, halves to even; -2147483648 outside the 32-bit range and for NaN.
std::int32_t RoundToInteger(double x);
std::string IntegerToText(std::int32_t i);
std::string NumberToText(double x);  // "%.16g"
// The C library's ways, which NumberToText and TextToNumber take only where
// their own quick roads for whole numbers do not reach; the tests compare
// the two.
std::string NumberToTextByLibrary(double x);
// The decimal number of these digits (a point and an exponent allowed, D or d
// for E), negated when asked.
double DecimalNumberByLibrary(std::string_view digits, bool negative);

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

// A label's address text as a 32-bit unsigned number: blanks skipped, "&H",
// "&O" or "&B" for another base (a bare ampersand is no number), decimal
// digits otherwise, up to the first byte that is no digit; 4294967295 beyond
// 32 bits.
std::uint32_t AddressTextToNumber(std::string_view text);

// A control property's value as an integer: blanks skipped, then the
// ampersand forms of TextToNumber, or an optional sign and decimal digits, up
// to the first other byte; 0 when there are none. The digits are taken as an
// unsigned 32-bit number (beyond it, 4294967295), negated after a minus
// sign, and kept as signed 32 bits, so 4294967295 gives -1.
std::int32_t ReadControlInteger(std::string_view text);
// The same reading into 64 bits, saturating at the ends of the signed range.
std::int64_t ReadControlInteger64(std::string_view text);

}  // namespace keplets
