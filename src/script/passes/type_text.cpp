/*
 * Turns a stored type description into SQL text in two forms: separate pieces that JoinTypeText
 * puts together, and the compact text of ColumnTypeText. Both forms can draw on the same name and
 * size functions, which share IsExactNumeric so that a name and its precision agree. Scales are
 * stored negative and written positive.
 */
#include "script/passes/type_text.h"

#include <cstdio>
#include <cstring>

#include "script/text/sql_text.h"

namespace script {

namespace {

// Precision of an exact numeric whose precision was not stored (older catalogs):
// the most digits its storage holds.
int DefaultPrecision(int fieldType) {
  switch (fieldType) {
    case kRdbShort: return 4;
    case kRdbLong: return 9;
    case kRdbInt128: return 38;
    // 64-bit integers and doubles that count as exact numerics end up here.
    default: return 18;
  }
}

bool IsText(int fieldType) {
  return fieldType == kRdbText || fieldType == kRdbVarying || fieldType == kRdbCstring;
}

}  // namespace

// Looks at code and sub-type but not at the scale, so an unscaled code 16 comes out as DECIMAL
// here; BIGINT is the work of TypeNameText. The result points to a string literal and stays valid
// without a buffer.
const char* GetSqlTypeName(int fieldType, int subType, char* buffer) {
  const char* name = "UNKNOWN";
  switch (fieldType) {
    case kRdbShort: name = "SMALLINT"; break;
    case kRdbLong: name = "INTEGER"; break;
    case kRdbFloat: name = "FLOAT"; break;
    case kRdbDate: name = "DATE"; break;
    case kRdbTime: name = "TIME"; break;
    case kRdbText: name = "CHAR"; break;
    case kRdbInt64: name = subType == 1 ? "NUMERIC" : "DECIMAL"; break;
    case kRdbOneByte:
    case kRdbBoolean: name = "BOOLEAN"; break;
    case kRdbDouble: name = "DOUBLE PRECISION"; break;
    case kRdbTimestamp: name = "TIMESTAMP"; break;
    case kRdbVarying: name = "VARCHAR"; break;
    case kRdbCstring: name = "CSTRING"; break;
    case kRdbBlob: name = "BLOB"; break;
    case kRdbInt128: name = subType == 1 ? "NUMERIC" : subType == 2 ? "DECIMAL" : "INT128"; break;
    case kRdbDecfloat16:
    case kRdbDecfloat34: name = "DECFLOAT"; break;
    case kRdbTimeTz: name = "TIME WITH TIME ZONE"; break;
    case kRdbTimestampTz: name = "TIMESTAMP WITH TIME ZONE"; break;
    default: break;
  }
  // The copy is unchecked. The longest name, "TIMESTAMP WITH TIME ZONE", has 24 characters and
  // with its terminator just fills kSqlTypeNameSize; a longer name needs a larger constant.
  if (buffer) std::strcpy(buffer, name);
  return name;
}

// 40 bytes at 4 bytes per character give 10. An unknown width (0) skips the division and the byte
// length is taken as it is.
int CharacterCount(const StoredType& type) {
  if (type.charLength > 0) return type.charLength;
  if (type.bytesPerCharacter > 1) return type.length / type.bytesPerCharacter;
  return type.length;
}

bool IsExactNumeric(const StoredType& type) {
  if (type.fieldType == kRdbInt64) return true;
  // Dialect 1 keeps NUMERIC and DECIMAL of more than 9 digits as doubles with a scale.
  if (type.fieldType == kRdbDouble) return ScriptsInDialect1 && type.scale < 0;
  // Unlike code 16, a plain 128-bit integer is not an exact numeric here: it keeps the name INT128
  // and gets no size.
  if (type.fieldType == kRdbInt128) return type.subType == 1 || type.subType == 2 || type.scale != 0;
  if (type.fieldType != kRdbShort && type.fieldType != kRdbLong) return false;
  return type.subType == 1 || type.subType == 2 || type.scale != 0;
}

std::string TypeNameText(const StoredType& type) {
  if (IsExactNumeric(type)) {
    if (type.subType == 1) return "NUMERIC";
    // A scale without sub-type gives DECIMAL, also for SMALLINT and INTEGER storage;
    // ColumnTypeText overrides this for the 64-bit and 128-bit codes.
    if (type.subType == 2 || type.scale != 0) return "DECIMAL";
    return "BIGINT";  // code 16 without sub-type and scale
  }
  return GetSqlTypeName(type.fieldType, type.subType);
}

// The sizes written here end in one blank, which ColumnTypeText removes again without checking, so
// a new branch must keep it.
std::string TypeSizeText(const StoredType& type) {
  char text[64] = "";
  if (type.fieldType == kRdbText || type.fieldType == kRdbVarying) {
    std::snprintf(text, sizeof text, "(%d) ", CharacterCount(type));
  } else if (IsExactNumeric(type) && TypeNameText(type) != "BIGINT") {
    // A stored precision below the scale's digits (InterBase keeps 3 for the
    // difference of two timestamps, scale 9) holds no value: the storage's own is used.
    const int precision = type.precision > 0 && type.precision >= -type.scale
                              ? type.precision
                              : DefaultPrecision(type.fieldType);
    // Precision 3 with scale -9 fails the test above, so 64-bit storage gives "(18, 9) ";
    // precision 12 with scale -2 is kept as "(12, 2) ".
    std::snprintf(text, sizeof text, "(%d, %d) ", precision, -type.scale);
  } else if (type.fieldType == kRdbDecfloat16 || type.fieldType == kRdbDecfloat34) {
    std::snprintf(text, sizeof text, "(%d) ", type.fieldType == kRdbDecfloat16 ? 16 : 34);
  } else if (type.fieldType == kRdbBlob) {
    std::snprintf(text, sizeof text, "SUB_TYPE %d SEGMENT SIZE %d ", type.subType,
                  type.segmentLength);
  }
  return text;
}

std::string ArrayBoundsText(const std::vector<DimensionBounds>& dimensions) {
  std::string text;
  for (const DimensionBounds& bounds : dimensions) {
    if (!bounds) continue;
    char slot[32];
    // Bounds are padded with zeros to five digits, so 1 and 10 become "00001:00010"; longer
    // numbers are not cut, and two full 32-bit values still fit the slot.
    std::snprintf(slot, sizeof slot, "%5.5d:%5.5d", bounds->first, bounds->second);
    // Empty text means no bracket was opened yet, so skipped dimensions before the first bounds
    // leave no stray comma.
    text += text.empty() ? "[" : ", ";
    text += slot;
  }
  if (!text.empty()) text += "]";
  return text;
}

bool HasCharacterSet(const StoredType& type) {
  return IsText(type.fieldType) ||
         (type.fieldType == kRdbBlob && type.subType == kBlobSubTypeText);
}

std::string CharacterSetText(const StoredType& type, const char* charsetName) {
  if (!HasCharacterSet(type)) return {};
  std::string text = "CHARACTER SET ";
  // A missing name becomes NONE, which the check below then removes for text blobs.
  text += charsetName && *charsetName ? QuoteCursorIdentifier(charsetName) : "NONE";
  // A text blob in NONE is what a blob without character set is.
  if (type.fieldType == kRdbBlob && text == "CHARACTER SET NONE") text.clear();
  return text;
}

std::string JoinTypeText(const std::string& name, const std::string& size,
                         const std::string& bounds, const std::string& charset) {
  // Empty pieces keep their separators: "INTEGER" alone comes back with three trailing blanks.
  return name + " " + size + " " + bounds + " " + charset;
}

std::string ColumnTypeText(const StoredType& type, const char* charsetName) {
  std::string name = TypeNameText(type);
  // An expression's value (computed columns) has sub-type 0 whatever its scale; the
  // engine reads such a type as NUMERIC.
  if ((type.fieldType == kRdbInt64 || type.fieldType == kRdbInt128) && type.subType == 0 &&
      type.scale != 0)
    name = "NUMERIC";
  // Worked out from the type, not from the name chosen above, so the change to NUMERIC does not
  // affect it.
  std::string size = TypeSizeText(type);
  std::string text = name;
  if (!size.empty()) {
    size.pop_back();  // its trailing blank
    // A parenthesized size joins the name directly, as in "VARCHAR(10)", while the words of a blob
    // need a blank before them.
    text += size[0] == '(' ? size : " " + size;
  }
  // Tested here because CharacterSetText would take nullptr as a missing character set and write
  // NONE instead of leaving the clause out.
  if (charsetName) {
    std::string charset = CharacterSetText(type, charsetName);
    if (!charset.empty()) text += " " + charset;
  }
  return text;
}

}  // namespace script
