#pragma once
// Decimal texts read as binary floating-point numbers, correctly rounded (to nearest, ties to
// even) without the C library or the locale, so that every system and compiler reads a text as
// the same bits: "0.1" is the same 80-bit long double under glibc and MinGW.
//
// The text is an optional sign, digits with at most one '.', and an optional exponent ('e' or
// 'E', optional sign, digits); at least one digit in the mantissa. Nothing else is accepted: no
// blanks, no "inf" or "nan", no hexadecimal. A value too large for the type reads as infinity,
// one too small as zero (of the text's sign).

#include <string_view>

namespace tessaly {

bool ParseDecimal(std::string_view text, long double& value);
bool ParseDecimal(std::string_view text, double& value);

} // namespace tessaly
