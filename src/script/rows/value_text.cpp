#include "script/rows/value_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace script {

namespace {

void AppendUnsigned(std::string& out, uint64_t value, int minDigits = 1) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < minDigits && p > digits) *--p = '0';
  out.append(p, end);
}

// Days from 17 November 1858 to 1 January 1970.
constexpr int64_t kUnixEpochDay = 40587;

// A result rounded to a 64-bit double. x87 arithmetic (the 32-bit Windows build) keeps
// results at 80 bits in its registers; the engine's readings are those of doubles.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
double Rounded(double x) {
  volatile double stored = x;
  return stored;
}
#else
constexpr double Rounded(double x) { return x; }
#endif

// Powers of ten as the engine forms them: a table of 10^0..10^31 times one of
// 10^0, 10^32, ..., 10^288. Exact up to 10^22.
double PowerOfTen(int scale) {
  static constexpr double kUpper[] = {1e0,   1e32,  1e64,  1e96,  1e128,
                                      1e160, 1e192, 1e224, 1e256, 1e288};
  static constexpr double kLower[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23,
                                      1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31};
  return Rounded(kUpper[scale >> 5] * kLower[scale & 31]);
}

// value = mantissa * 2^exponent written so that the engine computes it exactly: the
// mantissa (below 2^53) as an approximate literal, multiplied or divided by powers of
// two that are exact integer literals.
void AppendExactExpression(std::string& out, double value) {
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  while (mantissa != 0 && (mantissa & 1) == 0) {
    mantissa >>= 1;
    ++exponent;
  }
  out += '(';
  if (std::signbit(value)) out += '-';
  AppendUnsigned(out, mantissa);
  out += "e0";
  const char* op = exponent > 0 ? " * " : " / ";
  for (int rest = std::abs(exponent); rest > 0;) {
    int step = rest > 62 ? 62 : rest;
    out += op;
    AppendUnsigned(out, uint64_t{1} << step);
    rest -= step;
  }
  out += ')';
}

// "1.5e-05" becomes "1.5e-5", "2e+30" becomes "2e30".
std::string_view CompactExponent(char* begin, char* end) {
  char* e = std::find(begin, end, 'e');
  if (e == end) return std::string_view(begin, static_cast<size_t>(end - begin));
  char* from = e + 1;
  char* to = e + 1;
  if (from < end && *from == '+') ++from;
  if (from < end && *from == '-') *to++ = *from++;
  while (from + 1 < end && *from == '0') ++from;
  while (from < end) *to++ = *from++;
  return std::string_view(begin, static_cast<size_t>(to - begin));
}

// value * factor^n into *out; false when it passes 64 bits.
bool TimesPower(uint64_t value, uint64_t factor, int n, uint64_t* out) {
  for (; n > 0; --n)
    if (__builtin_mul_overflow(value, factor, &value)) return false;
  *out = value;
  return true;
}

// `digits` with a point before the last `places` of them ("0." and zeros before them
// when there are fewer), after a minus when negative.
void AppendDecimal(std::string& out, bool negative, uint64_t digits, int places) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, digits).ptr;
  const int count = static_cast<int>(end - text);
  if (negative) out += '-';
  if (places == 0) {
    out.append(text, end);
  } else if (count > places) {
    out.append(text, static_cast<size_t>(count - places));
    out += '.';
    out.append(end - places, end);
  } else {
    out += "0.";
    out.append(static_cast<size_t>(places - count), '0');
    out.append(text, end);
  }
}

}  // namespace

namespace {

struct CivilDate {
  int64_t year, month, day;
};

// Civil date of a stored day number (proleptic Gregorian, year 0 = 1 BC).
CivilDate CivilDateOf(int32_t dayNumber) {
  // Civil date of a day count from 1970-01-01.
  int64_t z = static_cast<int64_t>(dayNumber) - kUnixEpochDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

bool AppendDateText(std::string& out, int32_t dayNumber) {
  const CivilDate date = CivilDateOf(dayNumber);
  if (date.year < 1 || date.year > 9999) return false;
  AppendUnsigned(out, static_cast<uint64_t>(date.year), 4);
  out += '-';
  AppendUnsigned(out, static_cast<uint64_t>(date.month), 2);
  out += '-';
  AppendUnsigned(out, static_cast<uint64_t>(date.day), 2);
  return true;
}

bool AppendEngineFloatText(std::string& out, double value, bool single) {
  if (!std::isfinite(value)) return false;
  const int digits = single ? 8 : 16;
  char buffer[400];
  // The exponent of the value rounded to `digits` significant digits decides the form,
  // as %g decides it.
  auto r = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                                  std::chars_format::scientific, digits - 1)
                  : std::to_chars(buffer, buffer + sizeof buffer, value,
                                  std::chars_format::scientific, digits - 1);
  if (r.ec != std::errc()) return false;
  const char* e = std::find(buffer, r.ptr, 'e');
  int exponent = 0;
  if (e != r.ptr) std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent);
  if (exponent >= -4 && exponent < digits) {
    const int decimals = digits - 1 - exponent;
    r = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value),
                               std::chars_format::fixed, decimals)
               : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                               decimals);
    if (r.ec != std::errc()) return false;
  }
  out.append(buffer, r.ptr);
  return true;
}

void AppendEngineTimeText(std::string& out, uint32_t count) {
  const uint32_t seconds = count / 10000;
  AppendUnsigned(out, seconds / 3600, 2);
  out += ':';
  AppendUnsigned(out, seconds % 3600 / 60, 2);
  out += ':';
  AppendUnsigned(out, seconds % 60, 2);
  out += '.';
  AppendUnsigned(out, count % 10000, 4);
}

void AppendTimeText(std::string& out, uint32_t count) {
  const uint32_t seconds = count / 10000;
  const uint32_t fraction = count % 10000;
  AppendUnsigned(out, seconds / 3600, 2);
  out += ':';
  AppendUnsigned(out, seconds % 3600 / 60, 2);
  out += ':';
  AppendUnsigned(out, seconds % 60, 2);
  if (fraction != 0) {
    out += '.';
    AppendUnsigned(out, fraction, 4);
  }
}

void AppendScaledText(std::string& out, int64_t value, int scale) {
  if (value == std::numeric_limits<int64_t>::min()) {
    // The engine reads no literal beyond the 64-bit range, so the smallest value is
    // written as the difference of two that it reads.
    out += '(';
    AppendScaledText(out, value + 1, scale);
    out += " - ";
    AppendScaledText(out, 1, scale);
    out += ')';
    return;
  }
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  const size_t count = static_cast<size_t>(end - digits);
  const size_t s = static_cast<size_t>(scale < 0 ? -static_cast<int64_t>(scale) : scale);
  if (value < 0) out += '-';
  if (count > s) {
    out.append(digits, count - s);
    out += '.';
    out.append(digits + count - s, s);
  } else {
    out += "0.";
    out.append(s - count, '0');
    out.append(digits, count);
  }
}

bool EngineExactValue(uint64_t integer, int fractionDigits, double* value) {
  // A 64-bit integer with a decimal scale.
  if (integer > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) || fractionDigits > 308)
    return false;
  *value = Rounded(static_cast<double>(static_cast<int64_t>(integer)));
  if (fractionDigits > 0) *value = Rounded(*value / PowerOfTen(fractionDigits));
  return std::isfinite(*value);
}

bool EngineApproximateValue(double digits, int scale, double* value) {
  if (scale > 308 || scale < -308) return false;
  *value = digits;
  if (scale > 0)
    *value = Rounded(*value / PowerOfTen(scale));
  else if (scale < 0)
    *value = Rounded(*value * PowerOfTen(-scale));
  return std::isfinite(*value);
}

bool EngineLiteralValue(std::string_view text, double* value) {
  // Without an exponent the text is an exact numeric, which ends at the first digit
  // beyond the 64-bit range.
  bool exact = true;
  for (const char c : text)
    if (c == 'e' || c == 'E') exact = false;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t integer = 0;
  double approximate = 0;
  bool overflow = false, point = false, digits = false;
  int fractionDigits = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      const unsigned d = static_cast<unsigned>(c - '0');
      // integer * 10 + d would pass the largest 64-bit value.
      constexpr uint64_t kTenth = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / 10;
      constexpr unsigned kLastDigit = std::numeric_limits<int64_t>::max() % 10;
      if (integer > kTenth || (integer == kTenth && d > kLastDigit)) {
        if (exact) return false;
        overflow = true;
      } else {
        integer = integer * 10 + d;
      }
      // An approximate numeric is read digit by digit, as the engine reads it.
      if (!exact) approximate = Rounded(approximate * 10.0 + d);
      if (point) ++fractionDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  double result;
  if (i == text.size()) {
    if (overflow || !EngineExactValue(integer, fractionDigits, &result)) return false;
  } else {
    if (text[i] != 'e' && text[i] != 'E') return false;
    int exponent = 0;
    size_t start = i + 1;
    if (start < text.size() && text[start] == '+') ++start;
    auto parsed = std::from_chars(text.data() + start, text.data() + text.size(), exponent);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return false;
    if (!EngineApproximateValue(approximate, fractionDigits - exponent, &result)) return false;
  }
  *value = negative ? -result : result;
  return std::isfinite(result);
}

bool AppendFloatText(std::string& out, double value, bool single) {
  if (!std::isfinite(value) || (value == 0 && std::signbit(value))) {
    out += NonFiniteFloatText(value);
    return true;
  }
  // The engine's readings of the magnitude (into `engine`) are computed from the digits
  // at hand; no text is read back.
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  double engine = 0;
  const auto readsBack = [&](bool read) {
    if (!read) return false;
    // The engine refuses a FLOAT beyond the largest one instead of rounding it down.
    if (single)
      return engine <= std::numeric_limits<float>::max() &&
             static_cast<float>(engine) == static_cast<float>(magnitude);
    return engine == magnitude;
  };
  // A value whose decimal expansion ends within 19 places (value * 2^19 is whole) is
  // written as that expansion, as the scripts always had it, when the engine reads it
  // exactly: 2.5, 100, 0.0000019073486328125.
  int exponent = 0;
  const double fraction = std::frexp(magnitude, &exponent);
  const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const int lowBit = exponent - 53 + std::countr_zero(mantissa);
  if (lowBit >= -19) {
    const int places = lowBit < 0 ? -lowBit : 0;
    const double whole = std::ldexp(magnitude, places);  // exact
    uint64_t digits = 0;
    if (whole < 9223372036854775808.0 && TimesPower(static_cast<uint64_t>(whole), 5, places, &digits) &&
        readsBack(EngineExactValue(digits, places, &engine))) {
      AppendDecimal(out, negative, digits, places);
      return true;
    }
  }
  // Otherwise the shortest digits that read back to the value: in fixed-point when the
  // engine reads that exactly and it is not long, else with an exponent, else an exact
  // expression.
  char shortest[64];
  const std::to_chars_result r =
      single ? std::to_chars(shortest, shortest + sizeof shortest, static_cast<float>(magnitude),
                             std::chars_format::scientific)
             : std::to_chars(shortest, shortest + sizeof shortest, magnitude, std::chars_format::scientific);
  // d.ddde[+-]x: the digits, their number and the decimal exponent of the first.
  uint64_t digits = 0;
  double approximate = 0;  // the digits as the engine reads them, one by one
  int count = 0;
  const char* p = shortest;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') {
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      approximate = Rounded(approximate * 10.0 + (*p - '0'));
      ++count;
    }
  int decimalExponent = 0;
  std::from_chars(p + 1 + (p[1] == '+'), r.ptr, decimalExponent);
  const int places = count - 1 - decimalExponent;
  uint64_t fixedDigits = digits;
  const size_t fixedLength = (negative ? 1 : 0) + (decimalExponent >= 0 ? decimalExponent + 1 : 1) +
                             (places > 0 ? places + 1 : 0);
  if (fixedLength < 40 &&
      (places >= 0 || TimesPower(digits, 10, -places, &fixedDigits)) &&
      readsBack(EngineExactValue(fixedDigits, places > 0 ? places : 0, &engine))) {
    AppendDecimal(out, negative, fixedDigits, places > 0 ? places : 0);
    return true;
  }
  if (readsBack(EngineApproximateValue(approximate, places, &engine))) {
    if (negative) out += '-';
    out += CompactExponent(shortest, r.ptr);
    return true;
  }
  AppendExactExpression(out, single ? static_cast<double>(static_cast<float>(value)) : value);
  return true;
}

const char* NonFiniteFloatText(double value) {
  // No literal of the engine holds these; the logarithm to base 1 gives them (ln x / ln 1),
  // and a negation sets the sign. The engine's own NaN of 0 / 0 has the sign bit set.
  if (std::isnan(value)) return std::signbit(value) ? "LOG(1, 1)" : "-LOG(1, 1)";
  if (std::isinf(value)) return value > 0 ? "LOG(1, 2)" : "-LOG(1, 2)";
  if (value == 0 && std::signbit(value)) return "-0e0";
  return nullptr;
}

}  // namespace script
