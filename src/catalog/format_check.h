// Checking a record format against the records themselves, and choosing one where the
// catalog's is lost or doubtful. A format decodes a record plausibly when the record has
// the format's length and every value that is not NULL is one its type can hold: dates
// and times in range, texts valid in their character set, varying lengths within the
// declared length, booleans 0 or 1, blob ids of the relation itself, finite numbers.
// A wrong format decodes random-looking values, and records of another length: over a
// sample of a table's records that shows at once.
#pragma once
#include <cstdint>
#include <vector>

#include "ods/record_format.h"

class CTable;

namespace catalog {

// Whether the value stored as `d` in the record (`length` bytes) is one its type can
// hold. `relationId` is the table's (its blob ids name it).
bool StoredValuePlausible(const FieldDescriptor& d, const uint8_t* record, uint32_t length,
                          uint32_t relationId);

// True in versions whose compression leaves a record's trailing zeros out (Firebird 5):
// a record is then at most, not exactly, its format's length.
bool RecordsMayEndEarly();

// The bytes a record of the format has: the end of its last stored field.
uint32_t FormatLength(const TableFormat& format);

// What a sample of records said about one format.
struct FormatVerdict {
  uint32_t rows = 0;  // records of the format number examined
  uint32_t good = 0;  // decoded plausibly
  // No record examined, or nearly every one plausible.
  bool Plausible() const { return rows == 0 || good * 20 >= rows * 19; }
  // Records were examined and too many of them failed.
  bool Doubtful() const { return rows != 0 && !Plausible(); }
};

// Record counts per format number in the first records of the table (at most
// `limit` of them). The table is open; its cursor is moved.
struct FormatCensus {
  uint32_t rows[256] = {};
  uint32_t length[256] = {};  // length of the first whole record of each number
  uint32_t total = 0;
};
int TakeFormatCensus(CTable& table, uint32_t limit, FormatCensus* census);

// Decodes up to `sample` records of format number `number` (among the first `limit`
// records) with `format` and judges them. kOk or kBreak in *result.
FormatVerdict CheckFormat(CTable& table, const TableFormat& format, uint8_t number, uint32_t sample,
                          uint32_t limit, int* result);

}  // namespace catalog
