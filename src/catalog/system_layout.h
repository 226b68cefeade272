// Where the columns of a system table lie in its records. System tables have no
// stored record formats: their layout follows from the column list alone, by the
// alignment rules of the engine that wrote the file.
#pragma once
#include <cstdint>
#include <vector>

#include "ods/field_info.h"
#include "ods/record_format.h"

namespace catalog {

// Bytes of the null-flag area in front of a record of `fieldCount` fields, as
// Firebird sizes it: whole 32-bit words, with room for one more field than the
// record has (4 bytes up to 31 fields, 8 bytes from 32 on).
using ::NullFlagBytes;

// Sets every column's offset (from the end of the null-flag area of `nullBytes`
// bytes) and returns the length of such a record, null-flag area included, counted
// in 32 bits (a length beyond ods::kRecordCapacity means the list cannot describe a
// record: its later offsets wrapped).
//
// Firebird ODS 12 and later: every value, the first one included, is aligned from
// the start of the record by its type: VARCHAR and SMALLINT on 2 bytes, BLOB, 64-bit
// integers and DOUBLE PRECISION on 8, CHAR and one-byte types not at all, everything
// else on 4 (measured on files of Firebird 3).
//
// Older versions: the first column at 0; each later one after the previous one
// (a VARCHAR with its 2-byte length word), SMALLINT and VARCHAR rounded up to 2,
// every type but CHAR rounded up to 4, and in Firebird ODS 11 a BLOB moved so that
// nullBytes + offset is a multiple of 8.
uint32_t LayOutSystemColumns(std::vector<FieldInfo>& columns, uint32_t nullBytes, uint8_t odsMajor,
                             uint8_t odsType);

// Bytes a system column's value occupies, without a VARCHAR's length word.
uint32_t SystemValueWidth(const FieldInfo& column);

}  // namespace catalog
