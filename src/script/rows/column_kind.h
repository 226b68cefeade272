// How a user-table column is defined in CREATE TABLE and how its stored value is
// read from a decoded row and written as a literal. One decision per column, made
// from its stored type, so the definition and the row data always agree.
#pragma once
#include <cstdint>
#include <string>

#include "ods/field_info.h"

namespace script {

// RDB$RELATION_FIELDS.RDB$IDENTITY_TYPE.
enum class IdentityKind : int8_t { kNone = -1, kAlways = 0, kByDefault = 1 };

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
  // Firebird 4.
  kInt128,     // INT128
  kScaled128,  // NUMERIC or DECIMAL of precision 19 to 38, in a 128-bit integer
  kDecfloat16,
  kDecfloat34,
  kTimeTz,       // TIME WITH TIME ZONE
  kTimestampTz,  // TIMESTAMP WITH TIME ZONE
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
  // What a CHAR or VARCHAR value of the column may hold in the rebuild: bytes and
  // characters (0: no limit known). A text repaired of damage is cut to fit them.
  uint32_t textByteLimit = 0;
  uint32_t textCharacterLimit = 0;
  std::string bounds;  // "[1:10]" for an array column

  // A column of a user domain that the domain pass wrote is declared with the domain
  // (its name as the cursor hands it out), so the domain's check, default and NOT NULL
  // come back; the column adds only its own default, NOT NULL and `collation`. Empty:
  // the column is declared with its base type.
  std::string domain;
  // What the domain gives rows whose record format lacks the column.
  bool domainNotNull = false;
  std::string domainDefault;  // "DEFAULT 0", or empty

  // A computed column: declared in CREATE TABLE as `computedType COMPUTED BY (NULL)`,
  // given its expression once every table exists. `computedType` is empty when the
  // type cannot be written; the column is then added whole after the tables.
  bool computed = false;
  std::string computedType;    // "NUMERIC(18, 2)"
  std::string computedSource;  // as stored: "(QTY * PRICE)"

  // An identity column (Firebird 3 and later): its kind, and the start, step and id of
  // the generator behind it. The rows keep their stored values (ALWAYS columns take
  // them with OVERRIDING SYSTEM VALUE) and the generator continues from its value.
  IdentityKind identity = IdentityKind::kNone;
  int64_t identityStart = 0;
  int64_t identityIncrement = 1;
  int64_t identityGeneratorId = -1;
};

// What a written domain gives the columns declared with it, for rows whose record
// format lacks such a column: they read as its default when the domain is NOT NULL.
struct DomainDefaults {
  bool notNull = false;
  std::string defaultSource;  // as stored: "DEFAULT 0", or empty
};

// Character set id of OCTETS: its texts are bytes, written as hexadecimal literals.
inline constexpr int kCharsetOctets = 1;

}  // namespace script
