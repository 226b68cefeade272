// Literals of the value types that Firebird 4 added: 128-bit integers, decimal
// floating point and times with a time zone. Each function appends to a buffer the
// caller reuses, a text the engine reads back to the same stored value.
#pragma once
#include <cstdint>
#include <string>

namespace script {

// A 16-byte little-endian two's complement integer, with the point set by the scale
// like AppendScaledText ("-0.0001", "7." for a scale of 0 in an exact numeric when
// `scaled`). The smallest value, whose magnitude the engine reads in no scaled literal,
// is written as a difference: (-170141183460469231731687303715884105727 - 1).
void AppendInt128Text(std::string& out, const uint8_t* value, int scale, bool scaled);

// A DECFLOAT(16) (8 bytes) or DECFLOAT(34) (16 bytes) as a quoted string literal that
// the engine converts without loss: coefficient and exponent ('15E-1'), the sign of a
// zero kept ('-0E+3'), and 'NaN', 'sNaN', 'Inf', '-Inf'.
void AppendDecfloatText(std::string& out, const uint8_t* value, bool wide);

// TIME WITH TIME ZONE (8 bytes) or TIMESTAMP WITH TIME ZONE (12 bytes): the stored UTC
// value moved into its zone, TIME '9:11:12.3456 UTC' AT TIME ZONE 'Europe/Berlin',
// which keeps the UTC value and the zone as stored. False (nothing appended) for a zone
// id that names neither an offset nor a known region, a time of 24 hours or more, or
// a date outside the years 1 to 9999.
bool AppendTimeZoneText(std::string& out, const uint8_t* value, bool withDate);

}  // namespace script
