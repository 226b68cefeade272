// Values of a decoded user-table row as SQL literals. A value is read at its position
// in the record buffer by the type it was stored with (the row's record format, so
// rows written before a column changed its type keep their value), and written by the
// rules of the row data: texts in apostrophes, numbers and dates as the engine reads
// them back to the same value.
#pragma once
#include <cstdint>
#include <string>

#include "ods/field_info.h"
#include "ods/layout.h"
#include "ods/record_format.h"
#include "script/rows/column_kind.h"

namespace script {

// Stored data types are the engine's codes of ods/layout.h (ods::kDtype*).

// The stored form of a column's current type, for rows without a format descriptor.
FieldDescriptor DescriptorOfColumn(const FieldInfo& column);

// Bytes a stored value occupies (a varying text its length word included).
uint32_t StoredWidth(const FieldDescriptor& stored);

// True when the value is a blob or array id, written through a blob data file.
inline bool IsStoredBlob(const FieldDescriptor& stored) {
  return stored.dataType == ods::kDtypeBlob || stored.dataType == ods::kDtypeArray;
}

enum class ValueResult {
  kWritten,      // the literal was appended
  kDamaged,      // the value cannot be read: the row is left out
  kInvalidDate,  // a date outside the years 1 to 9999, or a time of 24 hours or more
  kRepaired,     // a text of a Unicode character set that was not UTF-8 was appended with
                 // U+FFFD for each ill-formed sequence: the row is written but damaged
};

// Appends the literal of a value that is not a blob, stored as `stored` at `position` of
// the record (`recordLength` bytes). `kind` is the column's kind now (a scaled column
// keeps its point even when its scale is 0); `extras.charsetId` picks hexadecimal
// literals for OCTETS texts and the check of UTF8 and UNICODE_FSS texts, whose repair
// keeps within `extras.textByteLimit` and `extras.textCharacterLimit`.
ValueResult AppendStoredValue(std::string& out, const FieldDescriptor& stored, ColumnKind kind,
                              const ColumnExtras& extras, const uint8_t* record,
                              uint32_t recordLength, uint32_t position);

// A text literal: the bytes in apostrophes with every apostrophe doubled, or X'..' when
// the bytes are binary (OCTETS) or hold a zero byte or a carriage return, which isql
// cannot carry in a string (it drops the CR of CR LF).
void AppendTextLiteral(std::string& out, const uint8_t* bytes, uint32_t size, bool binary);

// The literal of a text of a column (charset and limits from `extras`): as
// AppendTextLiteral, and kRepaired when the column's character set is UTF8 or
// UNICODE_FSS and the bytes are not UTF-8 (see ValueResult::kRepaired); else kWritten.
ValueResult AppendColumnText(std::string& out, const uint8_t* bytes, uint32_t size,
                             const ColumnExtras& extras);

}  // namespace script
