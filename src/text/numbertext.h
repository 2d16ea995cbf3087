#pragma once
// Numbers as text, both ways: reading the numbers an operator types into text boxes (or gives on a
// command line), and writing bytes as hex and values in tenths. Plain C++.

#include <text/operatortext.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace NumberText {

enum class NumberError { None, NotANumber, OutOfRange };

struct ParsedNumber
{
    NumberError error = NumberError::NotANumber;
    std::int64_t value = 0; // meaningful only without error
};

// Reads a UTF-8 text as a whole number between minValue and maxValue (both within +-10^15).
// Accepted: blanks around (space, tab, the ideographic space), an optional sign, digits, and an
// optional fraction after a point; ".5" and "3." are numbers. The fraction is rounded to the
// nearest whole number, a half to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Full-width
// digits, signs and point (as a Chinese input method types them) read like their ASCII twins.
// Anything else (exponents, hex, inner blanks, trailing letters, no digit at all) is NotANumber; a
// number of any length beyond the range is OutOfRange.
ParsedNumber ReadNumber(std::string_view utf8Text, std::int64_t minValue, std::int64_t maxValue);

// The operator's message for a text that is not a number in [minValue, maxValue], through translate.
std::string RangeMessage(std::int64_t minValue, std::int64_t maxValue,
                         const OperatorText::Translate& translate = OperatorText::AsWritten);

// Two upper-case hex digits.
std::string HexByte(std::uint8_t value);

// A value in tenths as a decimal text without trailing zeros: 253 gives "25.3", -5 "-0.5", 120 "12".
std::string TenthsText(std::int32_t tenths);

} // namespace NumberText
