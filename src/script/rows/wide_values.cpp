#include "script/rows/wide_values.h"

#include <charconv>
#include <cstring>

#include "ods/layout.h"
#include "script/rows/time_zones.h"
#include "script/rows/value_text.h"

namespace script {

namespace {

// A 128-bit magnitude as four 32-bit limbs, lowest first (no 128-bit integer type on
// every target).
struct Limbs {
  uint32_t limb[4];
};

Limbs LoadLimbs(const uint8_t* p) {
  Limbs v;
  for (int i = 0; i < 4; ++i) v.limb[i] = ods::Get32(p + 4 * i);
  return v;
}

void Negate(Limbs& v) {
  uint64_t carry = 1;
  for (uint32_t& limb : v.limb) {
    const uint64_t sum = static_cast<uint64_t>(static_cast<uint32_t>(~limb)) + carry;
    limb = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
}

bool IsZero(const Limbs& v) { return (v.limb[0] | v.limb[1] | v.limb[2] | v.limb[3]) == 0; }

// Divides by `divisor` in place; returns the remainder.
uint32_t DivideBy(Limbs& v, uint32_t divisor) {
  uint64_t remainder = 0;
  for (int i = 3; i >= 0; --i) {
    const uint64_t part = (remainder << 32) | v.limb[i];
    v.limb[i] = static_cast<uint32_t>(part / divisor);
    remainder = part % divisor;
  }
  return static_cast<uint32_t>(remainder);
}

// Decimal digits of an unsigned magnitude, most significant first.
std::string DigitsOf(Limbs v) {
  char buffer[48];
  char* end = buffer + sizeof buffer;
  char* p = end;
  do {
    uint32_t chunk = DivideBy(v, 1000000000u);
    for (int i = 0; i < 9; ++i) {
      *--p = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  } while (!IsZero(v));
  while (p + 1 < end && *p == '0') ++p;
  return std::string(p, end);
}

// Bits [from, from + count) of a value of 64 or 128 bits held as low and high words.
uint32_t BitsAt(uint64_t low, uint64_t high, unsigned from, unsigned count) {
  uint64_t v = 0;
  if (from >= 64) {
    v = high >> (from - 64);
  } else {
    v = low >> from;
    if (from > 0 && from + count > 64) v |= high << (64 - from);
  }
  return static_cast<uint32_t>(v & ((uint64_t{1} << count) - 1));
}

// The three digits of a densely packed declet (bits p q r s t u v w x y, b9..b0).
void DecodeDeclet(uint32_t d, char out[3]) {
  auto bit = [d](int n) { return (d >> n) & 1u; };
  const uint32_t pqr = (d >> 7) & 7u, stu = (d >> 4) & 7u, wxy = d & 7u;
  const uint32_t r = bit(7), u = bit(4), y = bit(0);
  const uint32_t pq = (d >> 8) & 3u, st = (d >> 5) & 3u;
  uint32_t d2 = pqr, d1 = stu, d0 = wxy;
  if (bit(3)) {
    switch ((d >> 1) & 3u) {  // w x
      case 0: d0 = 8 + y; break;
      case 1: d1 = 8 + u; d0 = (st << 1) | y; break;
      case 2: d2 = 8 + r; d0 = (pq << 1) | y; break;
      default:
        switch (st) {
          case 0: d2 = 8 + r; d1 = 8 + u; d0 = (pq << 1) | y; break;
          case 1: d2 = 8 + r; d1 = (pq << 1) | u; d0 = 8 + y; break;
          case 2: d1 = 8 + u; d0 = 8 + y; break;
          default: d2 = 8 + r; d1 = 8 + u; d0 = 8 + y; break;
        }
    }
  }
  out[0] = static_cast<char>('0' + d2);
  out[1] = static_cast<char>('0' + d1);
  out[2] = static_cast<char>('0' + d0);
}

// decimal64 and decimal128 of IEEE 754 in the densely packed decimal encoding.
struct DecimalFormat {
  unsigned bits;          // 64 or 128
  unsigned continuation;  // bits of the exponent continuation
  unsigned declets;       // declets of the coefficient continuation
  int bias;
};
constexpr DecimalFormat kDecimal64{64, 8, 5, 398};
constexpr DecimalFormat kDecimal128{128, 12, 11, 6176};

}  // namespace

void AppendInt128Text(std::string& out, const uint8_t* value, int scale, bool scaled) {
  Limbs v = LoadLimbs(value);
  const bool negative = (v.limb[3] & 0x80000000u) != 0;
  if (negative && v.limb[3] == 0x80000000u && (v.limb[0] | v.limb[1] | v.limb[2]) == 0) {
    // The engine reads no scaled literal of the smallest value's magnitude, so the
    // smallest value is written as the difference of two that it reads.
    uint8_t above[16] = {1};  // the smallest value + 1
    above[15] = 0x80;
    uint8_t one[16] = {1};
    out += '(';
    AppendInt128Text(out, above, scale, scaled);
    out += " - ";
    AppendInt128Text(out, one, scale, scaled);
    out += ')';
    return;
  }
  if (negative) Negate(v);  // the smallest value negates to its own magnitude, unsigned
  const std::string digits = DigitsOf(v);
  const size_t s = static_cast<size_t>(scale < 0 ? -static_cast<int64_t>(scale) : scale);
  if (negative) out += '-';
  if (!scaled || s == 0) {
    out += digits;
    if (scaled) out += '.';
    return;
  }
  if (digits.size() > s) {
    out.append(digits, 0, digits.size() - s);
    out += '.';
    out.append(digits, digits.size() - s, s);
  } else {
    out += "0.";
    out.append(s - digits.size(), '0');
    out += digits;
  }
}

void AppendDecfloatText(std::string& out, const uint8_t* value, bool wide) {
  const DecimalFormat& f = wide ? kDecimal128 : kDecimal64;
  const uint64_t low = ods::Get64(value);
  const uint64_t high = wide ? ods::Get64(value + 8) : 0;
  const unsigned top = f.bits - 1;
  const bool negative = BitsAt(low, high, top, 1) != 0;
  const uint32_t combination = BitsAt(low, high, top - 5, 5);
  out += '\'';
  if ((combination & 0x1E) == 0x1E) {
    if (combination & 1) {
      // NaN; the first bit of the exponent continuation makes it signaling.
      if (negative) out += '-';
      out += BitsAt(low, high, top - 6, 1) ? "sNaN" : "NaN";
    } else {
      out += negative ? "-Inf" : "Inf";
    }
    out += '\'';
    return;
  }
  uint32_t exponentHigh = 0, leading = 0;
  if ((combination & 0x18) == 0x18) {
    exponentHigh = (combination >> 1) & 3u;
    leading = 8 + (combination & 1u);
  } else {
    exponentHigh = combination >> 3;
    leading = combination & 7u;
  }
  const uint32_t continuation = BitsAt(low, high, top - 5 - f.continuation, f.continuation);
  const int exponent = static_cast<int>((exponentHigh << f.continuation) | continuation) - f.bias;

  char digits[40];
  size_t n = 0;
  digits[n++] = static_cast<char>('0' + leading);
  for (int k = static_cast<int>(f.declets) - 1; k >= 0; --k) {
    DecodeDeclet(BitsAt(low, high, 10u * static_cast<unsigned>(k), 10), digits + n);
    n += 3;
  }
  size_t first = 0;
  while (first + 1 < n && digits[first] == '0') ++first;
  if (negative) out += '-';
  out.append(digits + first, n - first);
  out += 'E';
  char e[16];
  out.append(e, std::to_chars(e, e + sizeof e, exponent).ptr);
  out += '\'';
}

bool AppendTimeZoneText(std::string& out, const uint8_t* value, bool withDate) {
  constexpr uint32_t kTimeUnitsPerDay = 24u * 3600u * 10000u;
  const uint32_t time = ods::Get32(value + (withDate ? 4 : 0));
  const uint16_t zone = ods::Get16(value + (withDate ? ods::kTimestampTzZoneAt : ods::kTimeTzZoneAt));
  if (time >= kTimeUnitsPerDay) return false;
  std::string zoneText;
  const int offset = static_cast<int>(zone) - ods::kZoneOffsetBase;
  if (offset >= -ods::kZoneOffsetLimit && offset <= ods::kZoneOffsetLimit) {
    const int minutes = offset < 0 ? -offset : offset;
    char text[8];
    text[0] = offset < 0 ? '-' : '+';
    text[1] = static_cast<char>('0' + minutes / 600);
    text[2] = static_cast<char>('0' + minutes / 60 % 10);
    text[3] = ':';
    text[4] = static_cast<char>('0' + minutes % 60 / 10);
    text[5] = static_cast<char>('0' + minutes % 10);
    zoneText.assign(text, 6);
  } else if (const char* region = RegionZoneName(zone)) {
    zoneText = region;
  } else {
    return false;
  }
  const size_t mark = out.size();
  out += withDate ? "TIMESTAMP '" : "TIME '";
  if (withDate) {
    if (!AppendDateText(out, static_cast<int32_t>(ods::Get32(value)))) {
      out.resize(mark);
      return false;
    }
    out += ' ';
  }
  AppendTimeText(out, time);
  out += " UTC' AT TIME ZONE '";
  out += zoneText;
  out += '\'';
  return true;
}

}  // namespace script
