// Column values as the SQL literals of the row data. Each function appends to a
// buffer the caller reuses from row to row.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace script {

// Date text yyyy-mm-dd of a stored day number (days since 17 November 1858), in the
// proleptic Gregorian calendar the engine uses: the form of the engine's own extract and
// of its conversion of a date to text ("2001-01-01"). The year has four digits, so that
// the engine does not read years below 100 as two-digit years. False (and nothing
// appended) when the year is outside 1 to 9999.
bool AppendDateText(std::string& out, int32_t dayNumber);

// The text the engine makes of a time of day when it converts it to text (a column
// whose type changed from TIME or TIMESTAMP to a text type returns its older rows so):
// "13:05:09.5000", the fraction always written.
void AppendEngineTimeText(std::string& out, uint32_t count);

// The text the engine makes of a DOUBLE PRECISION (16 significant digits) or FLOAT
// (8) when it converts it to text: printf's "%#.16g" and "%#.8g", whatever the
// locale: 1.5 gives "1.500000000000000", 1e20 "1.000000000000000e+20". False (nothing
// appended) for infinities and NaN.
bool AppendEngineFloatText(std::string& out, double value, bool single);

// Time text hh:mm:ss of a count of 1/10,000 seconds since midnight, with the fraction
// (".5000") when it is not zero: "13:05:09.5000", "00:00:00".
void AppendTimeText(std::string& out, uint32_t count);

// A NUMERIC or DECIMAL value: the stored integer with the point set by the scale
// (123 with scale -2 gives 1.23, 7 with scale 0 gives "7."). The smallest 64-bit value,
// which no literal holds, is written as a difference: (-9223372036854775807 - 1).
void AppendScaledText(std::string& out, int64_t value, int scale);

// A FLOAT (single) or DOUBLE PRECISION value as a numeric literal that the engine
// reads back to the same value: its decimal expansion when that ends within 19 places,
// otherwise the shortest text that reads back (fixed-point, else with an exponent),
// otherwise an exact expression M * 2^e. Infinities, NaN and negative zero, which no
// literal holds, as the expressions of NonFiniteFloatText. Always true.
bool AppendFloatText(std::string& out, double value, bool single);

// The expression the engine evaluates to an infinity (LOG(1, 2), -LOG(1, 2)), a NaN of
// either sign (LOG(1, 1) has the sign bit set, -LOG(1, 1) not) or negative zero (-0e0);
// null for every other value.
const char* NonFiniteFloatText(double value);

// The value the engine makes of a numeric literal text (as written above), for
// checking a text before it is chosen: exact numerics become the stored integer
// divided by a power of ten, approximate ones are read digit by digit and then
// scaled. False when the engine would refuse the literal.
bool EngineLiteralValue(std::string_view text, double* value);

// The two readings of EngineLiteralValue on their own: an exact numeric (the integer of
// all its digits, `fractionDigits` of them after the point) and an approximate one (its
// digits read one by one into `digits`, then divided by 10^scale). False where the engine
// refuses the literal.
bool EngineExactValue(uint64_t integer, int fractionDigits, double* value);
bool EngineApproximateValue(double digits, int scale, double* value);

}  // namespace script
