// SQL texts of data types as the catalog stores them: the type name of an
// RDB$FIELD_TYPE code, and the pieces of the type text of a domain, a procedure
// parameter, a function argument or a computed column (name, size, array bounds,
// character set).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ods/field_info.h"

class CDatabase;

namespace script {

// RDB$FIELD_TYPE of null-terminated strings, which only function arguments have
// (the other codes are in ods/field_info.h).
inline constexpr uint16_t kRdbCstring = 40;

// Blob sub-type of text blobs, the only ones with a character set and a collation.
inline constexpr int kBlobSubTypeText = 1;

// The type name of an RDB$FIELD_TYPE code: "SMALLINT", "INTEGER", ..., "NUMERIC"
// (code 16 with sub-type 1) or "DECIMAL" (code 16 otherwise), Firebird 4's "INT128"
// (code 26; NUMERIC and DECIMAL by sub-type), "DECFLOAT" (24, 25), "TIME WITH TIME
// ZONE" (28), "TIMESTAMP WITH TIME ZONE" (29), "UNKNOWN" for codes that are no type.
// Copied into `buffer` too when one is given (it must hold kSqlTypeNameSize bytes).
inline constexpr size_t kSqlTypeNameSize = 25;
const char* GetSqlTypeName(int fieldType, int subType, char* buffer = nullptr);

// The stored description of a data type, as RDB$FIELDS and RDB$FUNCTION_ARGUMENTS
// hold it. `charLength` is the length in characters (0 when not stored);
// `bytesPerCharacter` that of the character set (0 when unknown).
struct StoredType {
  int fieldType = 0;
  int subType = 0;
  int length = 0;
  int scale = 0;
  int precision = 0;
  int segmentLength = 0;
  int charLength = 0;
  int bytesPerCharacter = 0;
};

// Length of a CHAR, VARCHAR or CSTRING in characters: the stored character length,
// else the byte length divided by the bytes per character of the character set.
int CharacterCount(const StoredType& type);

// True for types held as scaled integers: code 16, and codes 7, 8 and 26 with an exact
// numeric sub-type or a scale.
bool IsExactNumeric(const StoredType& type);

// The name of a type, exact numerics and BIGINT included: "NUMERIC" for sub-type 1,
// "DECIMAL" for sub-type 2 and for other scaled values, "BIGINT" for code 16 without
// scale, otherwise GetSqlTypeName.
std::string TypeNameText(const StoredType& type);

// The size that follows the name, with its trailing blank: "(20) " for CHAR and
// VARCHAR (characters), "(12, 2) " for exact numerics (precision and scale), "(16) "
// and "(34) " for DECFLOAT,
// "SUB_TYPE 1 SEGMENT SIZE 80 " for blobs; empty for every other type.
std::string TypeSizeText(const StoredType& type);

// The array bounds of a domain: "[00001:00010, 00000:00005]" from the bounds of each
// dimension in dimension order; dimensions without stored bounds are left out.
// Empty when no dimension has bounds.
using DimensionBounds = std::optional<std::pair<int32_t, int32_t>>;
std::string ArrayBoundsText(const std::vector<DimensionBounds>& dimensions);

// True when a type carries a character set: CHAR, VARCHAR, CSTRING and text blobs.
bool HasCharacterSet(const StoredType& type);

// "CHARACTER SET <name>" for a type that carries one; "CHARACTER SET NONE" when the
// character set is not in the catalog (nullptr). Blobs get the empty text instead of
// NONE. `charsetName` is the catalog text (apostrophes doubled). Empty for other types.
std::string CharacterSetText(const StoredType& type, const char* charsetName);

// The four pieces joined as "%s %s %s %s" (name, size, bounds, character set).
std::string JoinTypeText(const std::string& name, const std::string& size,
                         const std::string& bounds, const std::string& charset);

// A compact type text for column definitions: name and size without the blanks
// that separate empty pieces, e.g. "NUMERIC(18, 2)", "VARCHAR(20) CHARACTER SET
// WIN1252", "BLOB SUB_TYPE 1 SEGMENT SIZE 80". `charsetName` as for
// CharacterSetText, or nullptr to leave the character set out.
std::string ColumnTypeText(const StoredType& type, const char* charsetName);

// The definition of a computed column, from the RDB$FIELDS row of its implicit domain
// (`domainCursorName`, as the cursor hands names out): *type gets its type
// (ColumnTypeText with its character set) and *source the stored expression, which
// follows COMPUTED BY as it is ("(QTY * PRICE)"). kOk; kNotFound when the domain has no
// row or no readable source; kBreak.
int ComputedColumnText(CDatabase& db, const std::string& domainCursorName, std::string* type,
                       std::string* source);

}  // namespace script
