// Converting a value of an older stored form into the column's current program type,
// by the rules the engine applies when it reads an old record.
#include "ods/stored_value.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "log/log.h"
#include "ods/layout.h"
#include "ods/ods_version.h"
#include "run/run_state.h"

namespace ods {
namespace {

constexpr uint8_t kApostrophe = 0x27;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kCharsetOctets = 1;  // low byte of a text's sub-type: its character set

// Significant digits the engine prints of FLOAT and DOUBLE values, and the widest text
// it makes of one ("-1.234567890123456e-300").
constexpr int kFloatDigits = 8;
constexpr int kDoubleDigits = 16;
constexpr uint32_t kWidestFloatText = 23;

// Stored dates count days from 1858-11-17; 1970-01-01 is day 40587. Stored times count
// units of 1/10,000 second.
constexpr int64_t kUnixEpochDay = 40587;
constexpr uint32_t kTimeUnitsPerSecond = 10000;

// The largest value that can still be multiplied by ten.
constexpr int64_t kScalableLimit = INT64_MAX / 10;

enum class Kind { kExact, kApprox, kText, kDate, kTime, kTimestamp, kBoolean, kId };

// One stored value, read from its bytes.
struct Value {
  Kind kind = Kind::kExact;
  int64_t exact = 0;
  int scale = 0;  // exact: the value is exact x 10^scale; approx: an old-style numeric's
  double approx = 0;
  bool isDouble = true;  // approx: DOUBLE, else FLOAT
  const uint8_t* text = nullptr;
  uint32_t textLength = 0;
  uint8_t pad = kBlank;  // the byte a text is padded with
  int32_t date = 0;
  uint32_t time = 0;
  uint8_t boolean = 0;
  const uint8_t* id = nullptr;  // blob or array id, 8 bytes
};

void LogBeyondRecord() {
  gLog.Log("[ERROR] CTable::GetFieldValue: error: field end grather then record end");
}

void LogNotConverted(const FieldInfo& column, const FieldDescriptor& stored) {
  gLog.Printf(
      "[ERROR] CTable::GetFieldValue: %s: a value stored as type %u (length %u, scale %d) "
      "cannot be read as the column's type",
      column.name, stored.dataType, stored.length, stored.scale);
}

// Bytes of a value of fixed width; 0 for texts and unknown types.
uint32_t FixedWidth(uint8_t dataType) {
  switch (dataType) {
    case kDtypeBoolean: return 1;
    case kDtypeShort: return 2;
    case kDtypeLong:
    case kDtypeReal:
    case kDtypeSqlDate:
    case kDtypeSqlTime: return 4;
    case kDtypeInt64:
    case kDtypeDouble:
    case kDtypeTimestamp:
    case kDtypeBlob:
    case kDtypeArray: return 8;
    default: return 0;
  }
}

// Reads the value stored as `stored` at `position`; false when it lies outside the
// bytes that hold values or is damaged.
bool ReadValue(const FieldDescriptor& stored, const uint8_t* area, uint32_t length, uint32_t capacity,
               uint32_t position, const FieldInfo& column, Value* v) {
  const uint32_t fixed = FixedWidth(stored.dataType);
  if (fixed != 0 && static_cast<uint64_t>(position) + fixed > capacity) return false;
  const uint8_t* p = area + position;
  v->scale = stored.scale;
  switch (stored.dataType) {
    case kDtypeText:
      if (static_cast<uint64_t>(position) + stored.length > length) {
        LogBeyondRecord();
        return false;
      }
      v->kind = Kind::kText;
      v->text = p;
      v->textLength = stored.length;
      v->pad = (stored.subType & 0xFF) == kCharsetOctets ? 0 : kBlank;
      return true;
    case kDtypeVarying: {
      if (static_cast<uint64_t>(position) + 2 > length) {
        LogBeyondRecord();
        return false;
      }
      const uint32_t n = Get16(p);
      if (stored.length >= 2 && n > stored.length - 2u) {
        gLog.Printf("[ERROR] CTable::GetFieldValue: %s: stored length %u exceeds the stored %u", column.name,
                    n, stored.length - 2u);
        return false;
      }
      if (static_cast<uint64_t>(position) + 2 + n > length) {
        LogBeyondRecord();
        return false;
      }
      v->kind = Kind::kText;
      v->text = p + 2;
      v->textLength = n;
      v->pad = (stored.subType & 0xFF) == kCharsetOctets ? 0 : kBlank;
      return true;
    }
    case kDtypeShort: v->exact = static_cast<int16_t>(Get16(p)); return true;
    case kDtypeLong: v->exact = static_cast<int32_t>(Get32(p)); return true;
    case kDtypeInt64: v->exact = static_cast<int64_t>(Get64(p)); return true;
    case kDtypeReal: {
      float f;
      std::memcpy(&f, p, 4);
      v->kind = Kind::kApprox;
      v->approx = f;
      v->isDouble = false;
      return true;
    }
    case kDtypeDouble:
      v->kind = Kind::kApprox;
      std::memcpy(&v->approx, p, 8);
      return true;
    case kDtypeSqlDate:
      v->kind = Kind::kDate;
      v->date = static_cast<int32_t>(Get32(p));
      return true;
    case kDtypeSqlTime:
      v->kind = Kind::kTime;
      v->time = Get32(p);
      return true;
    case kDtypeTimestamp:
      v->kind = Kind::kTimestamp;
      v->date = static_cast<int32_t>(Get32(p));
      v->time = Get32(p + 4);
      return true;
    case kDtypeBoolean:
      v->kind = Kind::kBoolean;
      v->boolean = p[0];
      return true;
    case kDtypeBlob:
    case kDtypeArray:
      v->kind = Kind::kId;
      v->id = p;
      return true;
    default: return false;
  }
}

double PowerOfTen(int n) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return n >= 0 && n <= 22 ? kExact[n] : std::pow(10.0, n);
}

// An exact value moved from scale `from` to scale `to`: digits dropped are rounded
// by the last one, half away from zero; false on overflow.
bool Rescale(int64_t value, int from, int to, int64_t* out) {
  int shift = to - from;
  if (shift > 0) {
    int64_t fraction = 0;
    do {
      if (shift == 1) fraction = value % 10;
      value /= 10;
    } while (--shift);
    if (fraction > 4) ++value;
    else if (fraction < -4) --value;
  } else if (shift < 0) {
    do {
      if (value > kScalableLimit || value < -kScalableLimit) return false;
      value *= 10;
    } while (++shift);
  }
  *out = value;
  return true;
}

// The value as an exact number of scale `scale`; false when it has none or overflows.
bool ExactOf(const Value& v, int scale, int64_t* out) {
  if (v.kind == Kind::kExact) return Rescale(v.exact, v.scale, scale, out);
  if (v.kind != Kind::kApprox) return false;
  double d = v.approx;
  if (scale > 0) d /= PowerOfTen(scale);
  else if (scale < 0) d *= PowerOfTen(-scale);
  d += d > 0 ? 0.5 : -0.5;
  // Also false for NaN.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  *out = static_cast<int64_t>(d);
  return true;
}

bool DoubleOf(const Value& v, double* out) {
  if (v.kind == Kind::kApprox) {
    *out = v.approx;
    return true;
  }
  if (v.kind != Kind::kExact) return false;
  double d = static_cast<double>(v.exact);
  if (v.scale < 0) d /= PowerOfTen(-v.scale);
  else if (v.scale > 0) d *= PowerOfTen(v.scale);
  *out = d;
  return true;
}

// True when `value` fits the storage of the column's exact type.
bool FitsColumn(int64_t value, const FieldInfo& column) {
  switch (column.rdbType) {
    case kRdbShort: return value >= INT16_MIN && value <= INT16_MAX;
    case kRdbLong: return value >= INT32_MIN && value <= INT32_MAX;
    default: return true;
  }
}

// ---- texts of values, as the engine writes them --------------------------------

// An exact number: "-12.30", "0.05"; a positive scale appends zeros.
size_t IntegerText(int64_t value, int scale, char* out) {
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[300];  // reversed; room for 20 digits and 128 leading zeros
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int zeros = 0;
  if (scale > 0) {
    zeros = scale;
    scale = 0;
  }
  // At least one digit before the point.
  while (count + scale <= 0) digits[count++] = '0';
  size_t n = 0;
  if (negative) out[n++] = '-';
  for (int i = count - 1; i >= 0; --i) {
    out[n++] = digits[i];
    if (scale < 0 && i == -scale) out[n++] = '.';
  }
  for (int i = 0; i < zeros; ++i) out[n++] = '0';
  return n;
}

// A FLOAT or DOUBLE for a text column of `room` bytes: the significant digits of its
// type ("1.500000000000000", "1.0000000e+10"), fewer when the column is narrower; an
// old-style numeric (a DOUBLE with a scale) with its decimals. 0 when it cannot fit.
size_t FloatText(const Value& v, uint32_t room, char* out) {
  const int width = static_cast<int>(room < kWidestFloatText ? room : kWidestFloatText);
  char temp[64];
  int printed = INT_MAX;
  // The sign position is kept for positive numbers too (a blank, removed below).
  if (v.isDouble && v.scale < 0) printed = std::snprintf(temp, sizeof temp, "%- #*.*f", width, -v.scale, v.approx);
  if (printed > width) {
    int precision = v.isDouble ? kDoubleDigits : kFloatDigits;
    printed = std::snprintf(temp, sizeof temp, "%- #*.*g", width, precision, v.approx);
    if (printed > width) {
      precision -= printed - width;
      if (precision < 2) return 0;
      printed = std::snprintf(temp, sizeof temp, "%- #*.*g", width, precision, v.approx);
      if (printed > width) return 0;
    }
  }
  if (printed < 0) return 0;
  size_t begin = 0, end = static_cast<size_t>(printed);
  while (begin < end && temp[begin] == ' ') ++begin;
  while (end > begin && temp[end - 1] == ' ') --end;
  std::memcpy(out, temp + begin, end - begin);
  return end - begin;
}

size_t DateText(int32_t day, char* out, size_t room) {
  // Civil date of a day count (days from 1970-01-01 moved to an era of 400 years).
  const int64_t z = static_cast<int64_t>(day) - kUnixEpochDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  const int n = std::snprintf(out, room, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                              static_cast<long long>(m), static_cast<long long>(d));
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t TimeText(uint32_t time, char* out, size_t room) {
  const uint32_t seconds = time / kTimeUnitsPerSecond;
  const int n = std::snprintf(out, room, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60,
                              seconds % 60, time % kTimeUnitsPerSecond);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

// Hands out text bytes for the column's CHAR or VARCHAR: cut to the column's bytes when
// only padding is cut, refused otherwise (the engine refuses the truncation).
int WriteText(const uint8_t* bytes, uint32_t n, uint8_t pad, const FieldInfo& column,
              const FieldDescriptor& stored, char* out) {
  if (n > column.length) {
    for (uint32_t i = column.length; i < n; ++i) {
      if (bytes[i] != pad) {
        LogNotConverted(column, stored);
        return kNotFound;
      }
    }
    n = column.length;
  }
  CopyValueText(bytes, n, out);
  return kOk;
}

int WriteTextOf(const Value& v, const FieldInfo& column, const FieldDescriptor& stored, char* out) {
  if (BreakRaised()) return kBreak;
  if (v.kind == Kind::kText) return WriteText(v.text, v.textLength, v.pad, column, stored, out);
  char text[320];
  size_t n = 0;
  switch (v.kind) {
    case Kind::kExact: n = IntegerText(v.exact, v.scale, text); break;
    case Kind::kApprox: n = FloatText(v, column.length, text); break;
    case Kind::kDate: n = DateText(v.date, text, sizeof text); break;
    case Kind::kTime: n = TimeText(v.time, text, sizeof text); break;
    case Kind::kTimestamp:
      n = DateText(v.date, text, sizeof text);
      text[n++] = ' ';
      n += TimeText(v.time, text + n, sizeof text - n);
      break;
    case Kind::kBoolean:
      n = v.boolean ? 4 : 5;
      std::memcpy(text, v.boolean ? "TRUE" : "FALSE", n);
      break;
    default: break;
  }
  if (n == 0 || n > column.length) {
    LogNotConverted(column, stored);
    return kNotFound;
  }
  CopyValueText(reinterpret_cast<const uint8_t*>(text), n, out);
  return kOk;
}

}  // namespace

void CopyValueText(const uint8_t* in, size_t n, char* out) {
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    out[j++] = static_cast<char>(in[i]);
    if (in[i] == kApostrophe) out[j++] = static_cast<char>(kApostrophe);
  }
  while (j > 0 && static_cast<uint8_t>(out[j - 1]) == kBlank) --j;
  out[j] = '\0';
}

bool StoredTypeKnown(const FieldDescriptor& stored) {
  switch (stored.dataType) {
    case kDtypeText:
    case kDtypeVarying:
    case kDtypeShort:
    case kDtypeLong:
    case kDtypeInt64:
    case kDtypeReal:
    case kDtypeDouble:
    case kDtypeSqlDate:
    case kDtypeSqlTime:
    case kDtypeTimestamp:
    case kDtypeBlob:
    case kDtypeArray: return true;
    case kDtypeBoolean: return CurrentOds().booleanType;
    default: return false;
  }
}

bool StoredAsColumn(const FieldDescriptor& stored, const FieldInfo& column) {
  const uint8_t type = stored.dataType;
  // An array column has its element's type; its record holds the 8-byte array id.
  if (type == kDtypeArray) return true;
  switch (column.rdbType) {
    case kRdbText: return type == kDtypeText && stored.length == column.length;
    case kRdbVarying: return type == kDtypeVarying && stored.length == column.length + 2u;
    case kRdbShort: return type == kDtypeShort && stored.scale == column.scale;
    case kRdbLong: return type == kDtypeLong && stored.scale == column.scale;
    case kRdbInt64: return type == kDtypeInt64 && stored.scale == column.scale;
    case kRdbQuad: return type == kDtypeQuad;
    case kRdbFloat: return type == kDtypeReal;
    case kRdbDouble: return type == kDtypeDouble;
    case kRdbDate: return type == kDtypeSqlDate;
    case kRdbTime: return type == kDtypeSqlTime;
    case kRdbTimestamp: return type == kDtypeTimestamp;
    case kRdbBlob: return type == kDtypeBlob || type == kDtypeArray;
    case kRdbOneByte:
    case kRdbBoolean: return type == kDtypeBoolean;
    default: return false;
  }
}

int ConvertStoredValue(const FieldDescriptor& stored, const uint8_t* area, uint32_t length,
                       uint32_t capacity, uint32_t position, const FieldInfo& column,
                       void* destination) {
  Value v;
  if (!StoredTypeKnown(stored) || !ReadValue(stored, area, length, capacity, position, column, &v))
    return kNotFound;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (column.isArray) {
    if (v.kind != Kind::kId) return kNotFound;
    std::memcpy(out, v.id, 8);
    return kOk;
  }
  bool converted = true;
  switch (column.typeCode) {
    case kTypeChar:
    case kTypeVarchar: return WriteTextOf(v, column, stored, reinterpret_cast<char*>(out));
    case kTypeSmallint:
    case kTypeInteger:
    case kTypeBigint:
    case kTypeNumeric:
    case kTypeDecimal: {
      int64_t value = 0;
      converted = ExactOf(v, column.scale, &value) && FitsColumn(value, column);
      if (!converted) break;
      if (column.typeCode == kTypeSmallint) {
        Put16(out, static_cast<uint16_t>(value));
      } else if (column.typeCode == kTypeInteger) {
        Put32(out, static_cast<uint32_t>(value));
      } else {
        std::memset(out, 0, 9);
        Put64(out, static_cast<uint64_t>(value));
        if (column.typeCode != kTypeBigint) Put16(out + 8, static_cast<uint16_t>(column.scale));
      }
      break;
    }
    case kTypeFloat:
    case kTypeDouble: {
      double d = 0;
      converted = DoubleOf(v, &d);
      if (!converted) break;
      if (column.typeCode == kTypeFloat) {
        const float f = static_cast<float>(d);
        std::memcpy(out, &f, 4);
      } else {
        std::memcpy(out, &d, 8);
      }
      break;
    }
    case kTypeDate:
      converted = v.kind == Kind::kDate || v.kind == Kind::kTimestamp;
      if (converted) Put32(out, static_cast<uint32_t>(v.date));
      break;
    case kTypeTime:
      converted = v.kind == Kind::kTime || v.kind == Kind::kTimestamp;
      if (converted) Put32(out, v.time);
      break;
    case kTypeTimestamp:
      converted = v.kind == Kind::kDate || v.kind == Kind::kTimestamp;
      if (converted) {
        Put32(out, static_cast<uint32_t>(v.date));
        Put32(out + 4, v.kind == Kind::kTimestamp ? v.time : 0);
      }
      break;
    case kTypeBoolean:
      converted = v.kind == Kind::kBoolean;
      if (converted) out[0] = v.boolean;
      break;
    case kTypeBlob:
      // A BLOB column's stored default is a text that has no blob id: nothing to hand
      // out here, and nothing damaged either.
      if (v.kind == Kind::kText) return kNotFound;
      converted = v.kind == Kind::kId;
      if (converted) std::memcpy(out, v.id, 8);
      break;
    default: break;  // nothing is handed out for an unknown type
  }
  if (!converted) {
    LogNotConverted(column, stored);
    return kNotFound;
  }
  return kOk;
}

}  // namespace ods
