#include "catalog/format_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ods/layout.h"
#include "ods/ods_version.h"
#include "ods/table.h"
#include "run/run_state.h"

namespace {

// Day numbers (days from 1858-11-17) of 0001-01-01 and 9999-12-31, and the units of
// 1/10,000 s in a day.
constexpr int32_t kFirstDay = -678575;
constexpr int32_t kLastDay = 2973483;
constexpr uint32_t kDayTime = 864000000;

constexpr int kCharsetNone = 0;
constexpr int kCharsetOctets = 1;
constexpr int kCharsetAscii = 2;
constexpr int kCharsetUnicodeFss = 3;
constexpr int kCharsetUtf8 = 4;

bool DayValid(int32_t day) { return day >= kFirstDay && day <= kLastDay; }

// Well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool Utf8Valid(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    uint32_t more = 0;
    uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      more = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= n) return false;
    for (uint32_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool TextValid(const uint8_t* p, uint32_t n, int charset) {
  switch (charset) {
    case kCharsetNone:
    case kCharsetOctets: return true;
    case kCharsetAscii:
      for (uint32_t i = 0; i < n; ++i)
        if (p[i] >= 0x80) return false;
      return true;
    case kCharsetUnicodeFss:
    case kCharsetUtf8: return Utf8Valid(p, n);
    default: return true;  // the single-byte and older sets hold every byte
  }
}

bool ZoneValid(uint16_t zone) {
  // Offsets of -14:00 to +14:00, or a named region (the highest ids).
  return zone <= ods::kZoneOffsetBase + ods::kZoneOffsetLimit || zone >= 64000;
}

bool FieldIsNull(const uint8_t* record, uint32_t length, uint32_t fieldId) {
  const uint32_t byte = fieldId / 8;
  return byte < length && ((record[byte] >> (fieldId % 8)) & 1) != 0;
}

// True for the types whose values can fail a check (every bit pattern of an integer is
// one).
bool Checkable(uint8_t dataType) {
  using namespace ods;
  switch (dataType) {
    case kDtypeText:
    case kDtypeVarying:
    case kDtypeReal:
    case kDtypeDouble:
    case kDtypeSqlDate:
    case kDtypeSqlTime:
    case kDtypeTimestamp:
    case kDtypeTimeTz:
    case kDtypeTimestampTz:
    case kDtypeBoolean:
    case kDtypeBlob:
    case kDtypeArray: return true;
    default: return false;
  }
}

// Whether the record (`length` bytes of a buffer of `capacity`, zero after them)
// decodes plausibly by `format`: it has the format's length (in versions whose
// compression leaves trailing zeros out, at most that length), and at most a quarter of
// its checkable values fail their type's checks (a few odd values are the data's; a
// wrong format fails nearly all of them).
bool RecordPlausible(const TableFormat& format, uint32_t formatLength, const uint8_t* record,
                     uint32_t length, uint32_t capacity, uint32_t relationId) {
  if (formatLength > capacity || length > formatLength) return false;
  if (length != formatLength && !catalog::RecordsMayEndEarly()) return false;
  const uint32_t fields = format.descriptorCount();
  uint32_t checked = 0;
  uint32_t failed = 0;
  for (uint32_t id = 0; id < fields; ++id) {
    const FieldDescriptor& d = format.descriptors[id];
    if (d.dataType == ods::kDtypeUnknown || d.offset == 0) continue;
    if (FieldIsNull(record, length, id)) continue;
    if (!Checkable(d.dataType)) continue;
    ++checked;
    if (!catalog::StoredValuePlausible(d, record, formatLength, relationId)) ++failed;
  }
  return failed * 4 <= checked;
}

}  // namespace

namespace catalog {

bool RecordsMayEndEarly() { return ods::CurrentOds().compression == ods::Compression::kLongRuns; }

bool StoredValuePlausible(const FieldDescriptor& d, const uint8_t* record, uint32_t length,
                          uint32_t relationId) {
  using namespace ods;
  if (d.offset >= length || length - d.offset < d.length) return false;
  const uint8_t* p = record + d.offset;
  const int charset = CharsetOfStored(d);
  switch (d.dataType) {
    case kDtypeText: {
      uint32_t n = d.length;
      while (n > 0 && p[n - 1] == ' ') --n;
      return TextValid(p, n, charset);
    }
    case kDtypeVarying: {
      if (d.length < 2) return false;
      const uint32_t n = Get16(p);
      return n <= d.length - 2u && TextValid(p + 2, n, charset);
    }
    // The engine stores infinities and its own NaN (LOG(1, 1), 0 / 0: the quiet NaN
    // without payload, either sign); a NaN with any other payload is no value it makes.
    case kDtypeReal: {
      const uint32_t bits = Get32(p) & 0x7FFFFFFFu;
      return bits <= 0x7F800000u || bits == 0x7FC00000u;
    }
    case kDtypeDouble: {
      const uint64_t bits = (static_cast<uint64_t>(Get32(p + 4)) << 32 | Get32(p)) & 0x7FFFFFFFFFFFFFFFull;
      return bits <= 0x7FF0000000000000ull || bits == 0x7FF8000000000000ull;
    }
    case kDtypeSqlDate: return DayValid(static_cast<int32_t>(Get32(p)));
    case kDtypeSqlTime: return Get32(p) < kDayTime;
    case kDtypeTimestamp: return DayValid(static_cast<int32_t>(Get32(p))) && Get32(p + 4) < kDayTime;
    case kDtypeTimeTz: return Get32(p) < kDayTime && ZoneValid(Get16(p + kTimeTzZoneAt));
    case kDtypeTimestampTz:
      return DayValid(static_cast<int32_t>(Get32(p))) && Get32(p + 4) < kDayTime &&
             ZoneValid(Get16(p + kTimestampTzZoneAt));
    case kDtypeBoolean: return p[0] <= 1;
    case kDtypeBlob:
    case kDtypeArray:
      // A stored blob id names its own relation; older versions store an empty one as 0.
      return Get16(p + kBlobIdRelationAt) == static_cast<uint16_t>(relationId) ||
             (Get32(p) == 0 && Get32(p + 4) == 0);
    default: return true;  // every bit pattern is an integer
  }
}

uint32_t FormatLength(const TableFormat& format) {
  uint32_t end = NullFlagBytes(format.descriptorCount());
  for (const FieldDescriptor& d : format.descriptors) {
    if (d.dataType == ods::kDtypeUnknown || d.offset == 0) continue;
    end = std::max<uint32_t>(end, d.offset + d.length);
  }
  return end;
}

int TakeFormatCensus(CTable& table, uint32_t limit, FormatCensus* census) {
  *census = FormatCensus();
  int r = table.MoveFirst(true);
  while (r != kBreak && !table.AtEnd() && census->total < limit) {
    if (BreakRaised()) return kBreak;
    const uint8_t number = table.RecordFormat();
    if (census->length[number] == 0 && table.RecordComplete()) census->length[number] = table.RecordLength();
    ++census->rows[number];
    ++census->total;
    r = table.MoveNext(true);
  }
  return r == kBreak ? kBreak : kOk;
}

FormatVerdict CheckFormat(CTable& table, const TableFormat& format, uint8_t number, uint32_t sample,
                          uint32_t limit, int* result) {
  FormatVerdict verdict;
  *result = kOk;
  const uint32_t formatLength = FormatLength(format);
  uint32_t seen = 0;
  int r = table.MoveFirst(true);
  while (r != kBreak && !table.AtEnd() && seen < limit && verdict.rows < sample) {
    if (BreakRaised()) {
      *result = kBreak;
      return verdict;
    }
    ++seen;
    if (table.RecordFormat() == number && table.RecordComplete()) {
      ++verdict.rows;
      if (RecordPlausible(format, formatLength, table.RecordBuffer(), table.RecordLength(),
                          table.RecordCapacity(), table.properties.relationId))
        ++verdict.good;
    }
    r = table.MoveNext(true);
  }
  if (r == kBreak) *result = kBreak;
  return verdict;
}

}  // namespace catalog
