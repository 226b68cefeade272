// Values stored in another form than their column has now. A row keeps the record
// format it was written with; after a column's type, length or scale changed, its
// older rows still hold the old form (their format's descriptor says which), and the
// engine converts such a value to the column's current type whenever it reads the row.
// These functions do the same conversion and hand the value out in the column's
// program type, as CTable::GetFieldValue does for values of the current form.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ods/field_info.h"
#include "ods/record_format.h"

namespace ods {

// True when ConvertStoredValue reads values of the stored data type (text, varying,
// the integers, float, double, date, time, timestamp, blob and array ids, and in
// Firebird databases boolean).
bool StoredTypeKnown(const FieldDescriptor& stored);

// True when a value stored as `stored` has the column's current form (data type,
// length, and scale for exact numerics), so it can be read by the column's own type.
// Always true for an array id (an array column carries its element's type).
bool StoredAsColumn(const FieldDescriptor& stored, const FieldInfo& column);

// Hands out the value stored as `stored` at `position` of `area` in the column's
// program type (same destinations as GetFieldValue), converted as the engine converts:
//   integers of any width and scale -> the column's exact numeric and scale (rescaled
//     by powers of ten, rounding half away from zero) or to FLOAT/DOUBLE;
//   FLOAT/DOUBLE -> DOUBLE/FLOAT or an exact numeric;
//   text and varying text -> the column's text (blanks cut as needed);
//   numbers, dates and times -> text in the engine's forms ("-12.30",
//     "1.500000000000000", "2020-01-02 13:14:15.1234");
//   DATE <-> TIMESTAMP, TIMESTAMP -> TIME; BOOLEAN and blob ids only to their own kind.
// `length` bounds texts (the bytes that hold values); `capacity` bounds values of fixed
// width (bytes after `length` read as zero). kOk; kNotFound when the value lies
// outside, is damaged, or cannot be converted (the engine fails there too: overflow,
// text longer than the column, types without a conversion).
int ConvertStoredValue(const FieldDescriptor& stored, const uint8_t* area, uint32_t length,
                       uint32_t capacity, uint32_t position, const FieldInfo& column,
                       void* destination);

// Copies n bytes as a text value: every apostrophe doubled, zero-terminated, trailing
// blanks removed. `out` has room for 2n + 1 bytes.
void CopyValueText(const uint8_t* in, size_t n, char* out);

}  // namespace ods
