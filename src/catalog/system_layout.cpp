#include "catalog/system_layout.h"

#include "ods/layout.h"
#include "ods/ods_version.h"

namespace catalog {
namespace {

uint32_t RoundUp(uint32_t value, uint32_t unit) {
  return unit <= 1 ? value : (value + unit - 1) / unit * unit;
}

// Alignment of a value from the start of the record, in the engines that align every
// value by its type.
uint32_t EngineAlignment(uint16_t rdbType) {
  switch (rdbType) {
    case kRdbText:
    case kRdbOneByte:
    case kRdbBoolean:
      return 1;
    case kRdbShort:
    case kRdbVarying:
      return 2;
    case kRdbBlob:
    case kRdbInt64:
    case kRdbDouble:
    case kRdbInt128:
    case kRdbDecfloat16:
    case kRdbDecfloat34:
    case kRdbTimeTz:
    case kRdbTimestampTz:
      return 8;
    default:
      return 4;
  }
}

// Bytes from the value's start to the next value: a VARCHAR carries its length word.
uint32_t StoredSize(const FieldInfo& column) {
  const uint32_t width = SystemValueWidth(column);
  return column.rdbType == kRdbVarying ? width + 2 : width;
}

// Each layout returns where the record ends, counted from its start in 32 bits, so
// that a list too long for the 16-bit offsets shows as a length beyond a record.
uint32_t LayOutByEngineAlignment(std::vector<FieldInfo>& columns, uint32_t nullBytes) {
  uint32_t position = nullBytes;  // from the start of the record
  for (FieldInfo& column : columns) {
    position = RoundUp(position, EngineAlignment(column.rdbType));
    column.offset = static_cast<uint16_t>(position - nullBytes);
    if (!column.computed) position += StoredSize(column);
  }
  return position;
}

uint32_t LayOutByColumnRules(std::vector<FieldInfo>& columns, uint32_t nullBytes, bool firebird11) {
  if (columns.empty()) return nullBytes;
  columns[0].offset = 0;
  uint32_t previous = 0;  // offset of the previous column
  uint32_t end = columns[0].computed ? 0 : StoredSize(columns[0]);
  for (size_t i = 1; i < columns.size(); ++i) {
    FieldInfo& column = columns[i];
    if (column.computed) {
      column.offset = static_cast<uint16_t>(previous);
      continue;
    }
    uint32_t offset = previous + StoredSize(columns[i - 1]);
    if (column.rdbType == kRdbShort || column.rdbType == kRdbVarying) offset = RoundUp(offset, 2);
    if (column.rdbType != kRdbShort && column.rdbType != kRdbText && column.rdbType != kRdbVarying)
      offset = RoundUp(offset, 4);
    if (firebird11 && column.rdbType == kRdbBlob)
      offset = RoundUp(nullBytes + offset, 8) - nullBytes;
    column.offset = static_cast<uint16_t>(offset);
    previous = offset;
    end = offset + StoredSize(column);
  }
  return nullBytes + end;
}

}  // namespace


uint32_t SystemValueWidth(const FieldInfo& column) {
  switch (column.rdbType) {
    case kRdbShort:
      return 2;
    case kRdbQuad:
    case kRdbInt64:
    case kRdbDouble:
    case kRdbTimestamp:
    case kRdbBlob:
    case kRdbDecfloat16:
    case kRdbTimeTz:
      return 8;
    case kRdbTimestampTz:
      return 12;
    case kRdbInt128:
    case kRdbDecfloat34:
      return 16;
    case kRdbText:
    case kRdbVarying:
      return column.length;
    case kRdbOneByte:
    case kRdbBoolean:
      return 1;
    default:
      return 4;
  }
}

uint32_t LayOutSystemColumns(std::vector<FieldInfo>& columns, uint32_t nullBytes, uint8_t odsMajor,
                             uint8_t odsType) {
  if (nullBytes == 0) nullBytes = 4;
  const ods::OdsVersion version = ods::DescribeOds(odsMajor, odsType);
  if (version.systemLayout == ods::SystemLayoutRule::kEngineAlignment)
    return LayOutByEngineAlignment(columns, nullBytes);
  return LayOutByColumnRules(columns, nullBytes, version.blobAlign8);
}

}  // namespace catalog
