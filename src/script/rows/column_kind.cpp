/*
 * Maps a column's catalog types to the one ColumnKind that stands for them. The tests run from the
 * strongest to the weakest: array, integer storage, 128-bit storage, then the declared type code
 * alone.
 */
#include "script/rows/column_kind.h"

namespace script {

ColumnKind KindOfColumn(const FieldInfo& column) {
  if (column.isArray) return ColumnKind::kArray;
  const bool integerStorage =
      column.rdbType == kRdbShort || column.rdbType == kRdbLong || column.rdbType == kRdbInt64;
  // Integer storage decides over the type code, except for blob and text codes: kRdbShort with
  // kTypeInteger gives kSmallint.
  if (integerStorage && column.typeCode != kTypeBlob && column.typeCode != kTypeChar &&
      column.typeCode != kTypeVarchar) {
    // Must come before the plain integers: a sub type of 1 or 2 makes the column scaled even at
    // scale 0.
    if (column.scale != 0 || column.subType == 1 || column.subType == 2) return ColumnKind::kScaled;
    if (column.rdbType == kRdbShort) return ColumnKind::kSmallint;
    if (column.rdbType == kRdbLong) return ColumnKind::kInteger;
    return ColumnKind::kBigint;
  }
  // Storage and type code must both say 128 bits; otherwise the switch decides.
  if (column.rdbType == kRdbInt128 && column.typeCode == kTypeInt128)
    return column.scale != 0 || column.subType == 1 || column.subType == 2 ? ColumnKind::kScaled128
                                                                           : ColumnKind::kInt128;
  switch (column.typeCode) {
    case kTypeChar: return ColumnKind::kChar;
    case kTypeVarchar: return ColumnKind::kVarchar;
    case kTypeSmallint: return ColumnKind::kSmallint;
    case kTypeInteger: return ColumnKind::kInteger;
    case kTypeBigint: return ColumnKind::kBigint;
    // Reached by numerics that are not in integer storage.
    case kTypeNumeric:
    case kTypeDecimal: return ColumnKind::kScaled;
    case kTypeFloat: return ColumnKind::kFloat;
    case kTypeDouble: return ColumnKind::kDouble;
    case kTypeDate: return ColumnKind::kDate;
    case kTypeTime: return ColumnKind::kTime;
    case kTypeTimestamp: return ColumnKind::kTimestamp;
    case kTypeBoolean: return ColumnKind::kBoolean;
    case kTypeBlob: return ColumnKind::kBlob;
    case kTypeDecfloat16: return ColumnKind::kDecfloat16;
    case kTypeDecfloat34: return ColumnKind::kDecfloat34;
    case kTypeTimeTz: return ColumnKind::kTimeTz;
    case kTypeTimestampTz: return ColumnKind::kTimestampTz;
    // An unknown type code yields kSkip instead of a guessed kind.
    default: return ColumnKind::kSkip;
  }
}

}  // namespace script
