#include "script/rows/row_values.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "run/run_state.h"
#include "script/rows/text_repair.h"
#include "script/rows/value_text.h"
#include "script/rows/wide_values.h"

namespace script {

namespace {

// A time of day is a count of 1/10,000 s below 24 hours; the engine reads no other.
constexpr uint32_t kTimeUnitsPerDay = 24u * 3600u * 10000u;

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);  // the record holds the engine's little-endian values
  return value;
}

void AppendSigned(std::string& out, int64_t value) {
  // No literal holds the smallest 64-bit value: the engine reads 9223372036854775808 as
  // out of range before it applies the sign.
  if (value == std::numeric_limits<int64_t>::min()) {
    out += "(-9223372036854775807 - 1)";
    return;
  }
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The typed literal that a date, a time of day or a timestamp is written as: the ISO
// forms of the engine's own extract, DATE '2001-01-01', TIME '13:05:09.5000' and
// TIMESTAMP '2001-01-01 13:05:09.5000'. A client of SQL dialect 1 knows no DATE or TIME
// type, so a database of dialect 1 gets the same texts as plain strings, which the
// engine converts to the column's type.
const char* DateTimePrefix(const char* typed) { return SqlDialect1 ? "'" : typed; }

// Appends the literal of a date or, with a time of day, a timestamp; kInvalidDate
// (nothing appended) for a date outside the years 1 to 9999 or a time of 24 hours or
// more.
ValueResult AppendDateLiteral(std::string& out, int32_t date, const uint32_t* time) {
  if (time != nullptr && *time >= kTimeUnitsPerDay) return ValueResult::kInvalidDate;
  const size_t mark = out.size();
  out += time != nullptr ? "TIMESTAMP '" : DateTimePrefix("DATE '");
  if (!AppendDateText(out, date)) {
    out.resize(mark);
    return ValueResult::kInvalidDate;
  }
  if (time != nullptr) {
    out += ' ';
    AppendTimeText(out, *time);
  }
  out += '\'';
  return ValueResult::kWritten;
}

// The same in the text the engine makes of a date or timestamp when it converts it to
// a text type: '2001-01-01 01:02:03.0000'.
ValueResult AppendEngineDateTimeLiteral(std::string& out, int32_t date, const uint32_t* time) {
  if (time != nullptr && *time >= kTimeUnitsPerDay) return ValueResult::kInvalidDate;
  const size_t mark = out.size();
  out += '\'';
  if (!AppendDateText(out, date)) {
    out.resize(mark);
    return ValueResult::kInvalidDate;
  }
  if (time != nullptr) {
    out += ' ';
    AppendEngineTimeText(out, *time);
  }
  out += '\'';
  return ValueResult::kWritten;
}

// True when `n` bytes of text fit the column's limits in bytes and characters (a
// limit of 0 holds anything); characters are counted as UTF-8 lead bytes in a UTF-8
// column and as bytes otherwise.
bool FitsTextLimits(const uint8_t* text, uint32_t n, const ColumnExtras& extras) {
  if (extras.textByteLimit != 0 && n > extras.textByteLimit) return false;
  if (extras.textCharacterLimit == 0) return true;
  uint32_t characters = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (!IsUtf8Charset(extras.charsetId) || (text[i] & 0xC0) != 0x80) ++characters;
  return characters <= extras.textCharacterLimit;
}

// Bytes that a script cannot carry inside a string literal: isql ends its text at a
// zero byte and drops the carriage return of a line end.
bool NeedsHexLiteral(const uint8_t* bytes, size_t size) {
  return std::memchr(bytes, 0, size) != nullptr || std::memchr(bytes, '\r', size) != nullptr;
}

// Turns the raw text at out[mark..] into its literal in place, as AppendTextLiteral
// writes it: the literal is at least as long as the text and each byte moves towards
// the end, so the text is read from the back while the literal is written there.
void QuoteTail(std::string& out, size_t mark) {
  const size_t size = out.size() - mark;
  const char* raw = out.data() + mark;
  const bool binary = NeedsHexLiteral(reinterpret_cast<const uint8_t*>(raw), size);
  size_t quotes = 0;
  if (!binary)
    for (size_t i = 0; i < size; ++i) quotes += raw[i] == '\'';
  out.resize(mark + (binary ? 2 * size + 3 : size + quotes + 2));
  char* p = out.data() + mark;
  char* to = p + out.size() - mark;
  *--to = '\'';
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = size; i-- > 0;) {
    const uint8_t byte = static_cast<uint8_t>(p[i]);
    if (binary) {
      *--to = kHex[byte & 15];
      *--to = kHex[byte >> 4];
    } else {
      *--to = static_cast<char>(byte);
      if (byte == '\'') *--to = '\'';
    }
  }
  *--to = '\'';
  if (binary) *--to = 'X';
}

}  // namespace

ValueResult AppendColumnText(std::string& out, const uint8_t* bytes, uint32_t size,
                             const ColumnExtras& extras) {
  if (!IsUtf8Charset(extras.charsetId) || IsWellFormedUtf8(bytes, size)) {
    AppendTextLiteral(out, bytes, size, extras.charsetId == kCharsetOctets);
    return ValueResult::kWritten;
  }
  const size_t mark = out.size();
  AppendRepairedUtf8(out, bytes, size, extras.textByteLimit, extras.textCharacterLimit);
  QuoteTail(out, mark);
  return ValueResult::kRepaired;
}

FieldDescriptor DescriptorOfColumn(const FieldInfo& column) {
  FieldDescriptor d;
  d.scale = static_cast<int8_t>(column.scale);
  d.length = column.length;
  d.subType = static_cast<int16_t>(column.subType);
  if (column.isArray) {
    d.dataType = ods::kDtypeArray;
    d.length = 8;
    return d;
  }
  switch (column.rdbType) {
    case kRdbText: d.dataType = ods::kDtypeText; break;
    case kRdbVarying:
      d.dataType = ods::kDtypeVarying;
      d.length = column.length + 2;
      break;
    case 40: d.dataType = ods::kDtypeCstring; break;
    case kRdbShort:
      d.dataType = ods::kDtypeShort;
      d.length = 2;
      break;
    case kRdbLong:
      d.dataType = ods::kDtypeLong;
      d.length = 4;
      break;
    case kRdbQuad:
      d.dataType = ods::kDtypeQuad;
      d.length = 8;
      break;
    case kRdbInt64:
      d.dataType = ods::kDtypeInt64;
      d.length = 8;
      break;
    case kRdbFloat:
      d.dataType = ods::kDtypeReal;
      d.length = 4;
      break;
    case kRdbDouble:
      d.dataType = ods::kDtypeDouble;
      d.length = 8;
      break;
    case kRdbDate:
      d.dataType = ods::kDtypeSqlDate;
      d.length = 4;
      break;
    case kRdbTime:
      d.dataType = ods::kDtypeSqlTime;
      d.length = 4;
      break;
    case kRdbTimestamp:
      d.dataType = ods::kDtypeTimestamp;
      d.length = 8;
      break;
    case kRdbBlob:
      d.dataType = ods::kDtypeBlob;
      d.length = 8;
      break;
    case kRdbOneByte:
    case kRdbBoolean:
      d.dataType = ods::kDtypeBoolean;
      d.length = 1;
      break;
    case kRdbInt128:
      d.dataType = ods::kDtypeInt128;
      d.length = 16;
      break;
    case kRdbDecfloat16:
      d.dataType = ods::kDtypeDecfloat16;
      d.length = 8;
      break;
    case kRdbDecfloat34:
      d.dataType = ods::kDtypeDecfloat34;
      d.length = 16;
      break;
    case kRdbTimeTz:
      d.dataType = ods::kDtypeTimeTz;
      d.length = 8;
      break;
    case kRdbTimestampTz:
      d.dataType = ods::kDtypeTimestampTz;
      d.length = 12;
      break;
    default: d.dataType = ods::kDtypeUnknown; break;
  }
  return d;
}

uint32_t StoredWidth(const FieldDescriptor& stored) {
  switch (stored.dataType) {
    case ods::kDtypeShort: return 2;
    case ods::kDtypeLong:
    case ods::kDtypeReal:
    case ods::kDtypeSqlDate:
    case ods::kDtypeSqlTime: return 4;
    case ods::kDtypeQuad:
    case ods::kDtypeDouble:
    case ods::kDtypeTimestamp:
    case ods::kDtypeBlob:
    case ods::kDtypeArray:
    case ods::kDtypeInt64: return 8;
    case ods::kDtypeBoolean: return 1;
    case ods::kDtypeDecfloat16:
    case ods::kDtypeTimeTz: return 8;
    case ods::kDtypeTimestampTz: return 12;
    case ods::kDtypeDecfloat34:
    case ods::kDtypeInt128: return 16;
    default: return stored.length;  // texts: the descriptor's length (a varying one with its word)
  }
}

void AppendTextLiteral(std::string& out, const uint8_t* bytes, uint32_t size, bool binary) {
  if (!binary && NeedsHexLiteral(bytes, size)) binary = true;
  if (binary) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const size_t start = out.size();
    out.resize(start + 2 * size_t{size} + 3);
    char* p = out.data() + start;
    *p++ = 'X';
    *p++ = '\'';
    for (uint32_t i = 0; i < size; ++i) {
      *p++ = kHex[bytes[i] >> 4];
      *p++ = kHex[bytes[i] & 15];
    }
    *p = '\'';
    return;
  }
  // The runs between apostrophes go in whole; each apostrophe is doubled.
  const char* text = reinterpret_cast<const char*>(bytes);
  const char* end = text + size;
  out += '\'';
  while (text < end) {
    const char* quote = static_cast<const char*>(std::memchr(text, '\'', static_cast<size_t>(end - text)));
    if (quote == nullptr) {
      out.append(text, end);
      break;
    }
    out.append(text, quote + 1);
    out += '\'';
    text = quote + 1;
  }
  out += '\'';
}

ValueResult AppendStoredValue(std::string& out, const FieldDescriptor& stored, ColumnKind kind,
                              const ColumnExtras& extras, const uint8_t* record,
                              uint32_t recordLength, uint32_t position) {
  const uint32_t width = StoredWidth(stored);
  if (width == 0 || position > recordLength || recordLength - position < width)
    return ValueResult::kDamaged;
  const uint8_t* p = record + position;
  const bool octets = extras.charsetId == kCharsetOctets;
  // A scaled column keeps its point: 7 of NUMERIC(9,0) is written "7.".
  const bool scaled = stored.scale != 0 || kind == ColumnKind::kScaled;
  // A row written before its column became a text: the engine returns the value as
  // its text of now.
  const bool toText = kind == ColumnKind::kVarchar || kind == ColumnKind::kBlob;
  switch (stored.dataType) {
    case ods::kDtypeText: {
      uint32_t n = width;
      if (!octets && !toText) {
        while (n > 0 && p[n - 1] == ' ') --n;
      } else if (!octets) {
        // A CHAR that became a VARCHAR keeps its blanks, as many as the column holds.
        while (n > 0 && p[n - 1] == ' ' && !FitsTextLimits(p, n, extras)) --n;
      }
      return AppendColumnText(out, p, n, extras);
    }
    case ods::kDtypeCstring: {
      const void* end = std::memchr(p, 0, width);
      const uint32_t n = end ? static_cast<uint32_t>(static_cast<const uint8_t*>(end) - p) : width;
      return AppendColumnText(out, p, n, extras);
    }
    case ods::kDtypeVarying: {
      const uint16_t n = Load<uint16_t>(p);
      if (n > width - 2) return ValueResult::kDamaged;
      return AppendColumnText(out, p + 2, n, extras);
    }
    case ods::kDtypeShort:
    case ods::kDtypeLong:
    case ods::kDtypeInt64: {
      const int64_t value = stored.dataType == ods::kDtypeShort  ? Load<int16_t>(p)
                            : stored.dataType == ods::kDtypeLong ? Load<int32_t>(p)
                                                             : Load<int64_t>(p);
      if (scaled)
        AppendScaledText(out, value, stored.scale);
      else
        AppendSigned(out, value);
      return ValueResult::kWritten;
    }
    case ods::kDtypeReal:
    case ods::kDtypeDouble: {
      const double value =
          stored.dataType == ods::kDtypeReal ? static_cast<double>(Load<float>(p)) : Load<double>(p);
      if (toText || kind == ColumnKind::kChar) {
        const size_t mark = out.size();
        out += '\'';
        if (!AppendEngineFloatText(out, value, stored.dataType == ods::kDtypeReal)) {
          out.resize(mark);
          return ValueResult::kDamaged;
        }
        out += '\'';
        return ValueResult::kWritten;
      }
      // Infinities, NaN and negative zero too: the engine stores them and reads them back.
      AppendFloatText(out, value, stored.dataType == ods::kDtypeReal);
      return ValueResult::kWritten;
    }
    case ods::kDtypeSqlDate:
      if (toText || kind == ColumnKind::kChar)
        return AppendEngineDateTimeLiteral(out, Load<int32_t>(p), nullptr);
      return AppendDateLiteral(out, Load<int32_t>(p), nullptr);
    case ods::kDtypeSqlTime: {
      const uint32_t time = Load<uint32_t>(p);
      if (time >= kTimeUnitsPerDay) return ValueResult::kInvalidDate;
      if (toText || kind == ColumnKind::kChar) {
        out += '\'';
        AppendEngineTimeText(out, time);
      } else {
        out += DateTimePrefix("TIME '");
        AppendTimeText(out, time);
      }
      out += '\'';
      return ValueResult::kWritten;
    }
    case ods::kDtypeTimestamp: {
      const uint32_t time = Load<uint32_t>(p + 4);
      if (toText || kind == ColumnKind::kChar)
        return AppendEngineDateTimeLiteral(out, Load<int32_t>(p), &time);
      return AppendDateLiteral(out, Load<int32_t>(p), &time);
    }
    case ods::kDtypeBoolean: out += p[0] != 0 ? "TRUE" : "FALSE"; return ValueResult::kWritten;
    case ods::kDtypeInt128:
      AppendInt128Text(out, p, stored.scale, scaled || kind == ColumnKind::kScaled128);
      return ValueResult::kWritten;
    case ods::kDtypeDecfloat16:
    case ods::kDtypeDecfloat34:
      AppendDecfloatText(out, p, stored.dataType == ods::kDtypeDecfloat34);
      return ValueResult::kWritten;
    case ods::kDtypeTimeTz:
    case ods::kDtypeTimestampTz:
      return AppendTimeZoneText(out, p, stored.dataType == ods::kDtypeTimestampTz)
                 ? ValueResult::kWritten
                 : ValueResult::kInvalidDate;
    default: return ValueResult::kDamaged;
  }
}

}  // namespace script
