// How a user-table column is defined in CREATE TABLE and how its stored value is
// read from a decoded row and written as a literal. One decision per column, made
// from its stored type, so the definition and the row data always agree.
#pragma once
#include <cstdint>
#include <string>

#include "ods/field_info.h"

namespace script {

enum class ColumnKind : uint8_t {
  kSkip,     // no type the rebuild can hold: left out of the definition and the rows
  kChar,     // CHAR(n): bytes, trailing blanks cut
  kVarchar,  // VARCHAR(n): 16-bit length, then bytes
  kSmallint,
  kInteger,
  kBigint,
  kScaled,  // NUMERIC or DECIMAL in a 16-, 32- or 64-bit integer with a scale
  kFloat,
  kDouble,
  kDate,
  kTime,
  kTimestamp,
  kBoolean,
  kBlob,   // 8-byte blob id
  kArray,  // 8-byte array id; the data is written like a blob
};

// The kind of a column, from its typeCode and stored type. Integers with a scale or an
// exact sub-type are kScaled whatever the typeCode says, and a 64-bit integer without
// either is kBigint, so no stored value is cut or rescaled on the way.
ColumnKind KindOfColumn(const FieldInfo& column);

// True for the kinds whose value is a blob (written through a blob data file).
inline bool IsBlobKind(ColumnKind kind) {
  return kind == ColumnKind::kBlob || kind == ColumnKind::kArray;
}

// The character set and collation of a column, and its array bounds, as the catalog
// gives them. Empty texts are left out of the definition.
struct ColumnExtras {
  std::string charset;    // for CHAR, VARCHAR and text BLOB columns
  std::string collation;  // a collation other than the character set's default
  int charsetId = -1;     // RDB$CHARACTER_SET_ID, -1 when unknown
  int bytesPerCharacter = 0;
  std::string bounds;  // "[1:10]" for an array column
};

// Character set id of OCTETS: its texts are bytes, written as hexadecimal literals.
inline constexpr int kCharsetOctets = 1;

}  // namespace script
