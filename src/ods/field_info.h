// The description of one column of a table, system table or user table. A table
// holds its columns as one array of FieldInfo in column order.
#pragma once
#include <cstdint>
#include <string>

// Program type codes: how GetFieldValue hands out a column's value.
enum TypeCode : uint16_t {
  kTypeNone = 0,
  kTypeChar = 1,
  kTypeSmallint = 2,
  kTypeInteger = 3,
  kTypeFloat = 4,
  kTypeDouble = 5,
  kTypeNumeric = 6,
  kTypeDecimal = 7,
  kTypeDate = 8,
  kTypeTime = 9,
  kTypeTimestamp = 10,
  kTypeVarchar = 11,
  kTypeBlob = 12,
  kTypeBoolean = 13,
  kTypeBigint = 14,
  kTypeUnknown = 15,
  // Firebird 4 (ODS 13): handed out as their stored bytes.
  kTypeInt128 = 16,       // 16 bytes; with kRdbInt128 and a sub-type: NUMERIC/DECIMAL
  kTypeDecfloat16 = 17,   // 8 bytes
  kTypeDecfloat34 = 18,   // 16 bytes
  kTypeTimeTz = 19,       // 8 bytes: UTC time, zone id, 2 pad bytes
  kTypeTimestampTz = 20,  // 12 bytes: date, UTC time, zone id, 2 pad bytes
};

// RDB$FIELD_TYPE codes.
constexpr uint16_t kRdbShort = 7;
constexpr uint16_t kRdbLong = 8;
constexpr uint16_t kRdbQuad = 9;
constexpr uint16_t kRdbFloat = 10;
constexpr uint16_t kRdbDate = 12;
constexpr uint16_t kRdbTime = 13;
constexpr uint16_t kRdbText = 14;
constexpr uint16_t kRdbInt64 = 16;
constexpr uint16_t kRdbOneByte = 17;
constexpr uint16_t kRdbBoolean = 23;  // Firebird 3 and later
// Firebird 4 and later (ODS 13).
constexpr uint16_t kRdbDecfloat16 = 24;
constexpr uint16_t kRdbDecfloat34 = 25;
constexpr uint16_t kRdbInt128 = 26;  // INT128; NUMERIC/DECIMAL of precision 19-38
constexpr uint16_t kRdbTimeTz = 28;
constexpr uint16_t kRdbTimestampTz = 29;
constexpr uint16_t kRdbDouble = 27;
constexpr uint16_t kRdbTimestamp = 35;
constexpr uint16_t kRdbVarying = 37;
constexpr uint16_t kRdbBlob = 261;

// Room for a name as the cursor hands it out: the longest stored name (252 bytes of
// UTF8 in ODS 13) with every apostrophe doubled, and the terminator.
constexpr int kFieldNameSize = 2 * 252 + 1;

// Value-initialise (`FieldInfo f{};`) to get an all-zero description.
struct FieldInfo {
  char name[kFieldNameSize];
  // User columns: RDB$FIELD_SOURCE (the domain); empty for system columns.
  char domain[kFieldNameSize];
  uint16_t typeCode;   // TypeCode, set by CTable::KindOfType
  uint16_t rdbType;    // RDB$FIELD_TYPE
  uint16_t subType;    // RDB$FIELD_SUB_TYPE
  // Byte length: CHAR/VARCHAR the declared bytes (VARCHAR without its length word),
  // system BLOB columns 8, user BLOB columns the segment length.
  uint16_t length;
  uint16_t precision;
  int16_t scale;
  // Position of the value after the null-flag area; set by CTable::LayoutColumns.
  uint16_t offset;
  uint16_t fieldId;    // RDB$FIELD_ID: the column's descriptor in a stored format
  uint16_t position;   // RDB$FIELD_POSITION
  // RDB$FIELD_POSITION is NULL (a column defined in the older data language).
  uint8_t unpositioned;
  int32_t computed;    // non-zero: no storage in the record
  uint16_t charLength;
  uint16_t notNull;    // RDB$NULL_FLAG
  // RDB$DEFAULT_SOURCE of the column, whole, as stored.
  std::string defaultSource;
  uint8_t isArray;     // non-zero: GetFieldValue hands out the raw 8-byte array id
  uint32_t ordinal;    // index in RDB$RELATION_FIELDS order, before sorting
};
