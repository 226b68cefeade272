/*
 * Finds the constant definition of a system table by relation id and expands its rows into
 * FieldInfo records. SystemTableDefOf does the lookup; BuiltInColumns does the expansion, with the
 * width of name columns passed in, usually as given by NameLength. SystemColumnInfo makes one
 * record of the same shape from an RDB$FIELD_TYPE code, and both get the program type from
 * SystemTypeCode. Offsets stay zero here, so LayOutSystemColumns has to run over the finished list
 * before a value can be located. The data is constant: row order stands for field id, and table
 * order for relation id.
 */
#include "catalog/system_columns.h"

#include <cstring>
#include <iterator>

#include "catalog/system_layout.h"
#include "ods/layout.h"
#include "ods/ods_version.h"

namespace catalog {
namespace {

// Short forms of the column types, visible in this source only. The letter decides how the number
// that ends a row is read: bytes for C and V, the blob sub-type for B, and an ignored 0 for the
// rest, whose width BuiltInColumns supplies.
constexpr SysType N = SysType::kName;
constexpr SysType C = SysType::kChar;
constexpr SysType V = SysType::kVarchar;
constexpr SysType S = SysType::kSmallint;
constexpr SysType I = SysType::kInteger;
constexpr SysType D = SysType::kDouble;
constexpr SysType T = SysType::kTimestamp;
constexpr SysType B = SysType::kBlob;

// clang-format off
const SystemColumn kDatabase[] = {
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$RELATION_ID", S, 0},
    {"RDB$SECURITY_CLASS", N, 0},
    {"RDB$CHARACTER_SET_NAME", N, 0},
};

// Row order fixes the offsets, because the layout walks the list front to back. With 31-byte names
// the first two columns end at 62, so RDB$VALIDATION_BLR goes to 64, or to 68 where a BLOB is
// aligned on 8 from the record start (4 + 68 = 72). RDB$SYSTEM_FLAG is 32-bit in this list and
// 16-bit in the others that have it.
const SystemColumn kFields[] = {
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$QUERY_NAME", N, 0},
    {"RDB$VALIDATION_BLR", B, 2},
    {"RDB$VALIDATION_SOURCE", B, 1},
    {"RDB$COMPUTED_BLR", B, 2},
    {"RDB$COMPUTED_SOURCE", B, 1},
    {"RDB$DEFAULT_VALUE", B, 2},
    {"RDB$DEFAULT_SOURCE", B, 1},
    {"RDB$FIELD_LENGTH", S, 0},
    {"RDB$FIELD_SCALE", S, 0},
    {"RDB$FIELD_TYPE", S, 0},
    {"RDB$FIELD_SUB_TYPE", S, 0},
    {"RDB$MISSING_VALUE", B, 2},
    {"RDB$MISSING_SOURCE", B, 1},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$SYSTEM_FLAG", I, 0},
    {"RDB$QUERY_HEADER", B, 1},
    {"RDB$SEGMENT_LENGTH", S, 0},
    {"RDB$EDIT_STRING", V, 125},
    {"RDB$EXTERNAL_LENGTH", S, 0},
    {"RDB$EXTERNAL_SCALE", S, 0},
    {"RDB$EXTERNAL_TYPE", S, 0},
    {"RDB$DIMENSIONS", S, 0},
    {"RDB$NULL_FLAG", S, 0},
    {"RDB$CHARACTER_LENGTH", S, 0},
    {"RDB$COLLATION_ID", S, 0},
    {"RDB$CHARACTER_SET_ID", S, 0},
    {"RDB$FIELD_PRECISION", S, 0},
};

// With 31-byte names the columns lie at 0, 31 and 62 and end at 64, which makes a record of 68
// bytes with 4 null-flag bytes. With 67-byte names the position moves to 134.
const SystemColumn kIndexSegments[] = {
    {"RDB$INDEX_NAME", N, 0},
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$FIELD_POSITION", S, 0},
};

// The only list with a DOUBLE. With 31-byte names RDB$STATISTICS lands at 132, a multiple of 4,
// and 4 + 132 = 136 is a multiple of 8, so the older and newer alignment rules agree on it.
const SystemColumn kIndices[] = {
    {"RDB$INDEX_NAME", N, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$INDEX_ID", S, 0},
    {"RDB$UNIQUE_FLAG", S, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$SEGMENT_COUNT", S, 0},
    {"RDB$INDEX_INACTIVE", S, 0},
    {"RDB$INDEX_TYPE", S, 0},
    {"RDB$FOREIGN_KEY", N, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$EXPRESSION_BLR", B, 2},
    {"RDB$EXPRESSION_SOURCE", B, 1},
    {"RDB$STATISTICS", D, 0},
};

// Five 31-byte names end at 155, so the VARCHAR is rounded up to 156. It takes 2 + 125 bytes, and
// RDB$FIELD_POSITION is rounded from 283 up to 284.
const SystemColumn kRelationFields[] = {
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$FIELD_SOURCE", N, 0},
    {"RDB$QUERY_NAME", N, 0},
    {"RDB$BASE_FIELD", N, 0},
    {"RDB$EDIT_STRING", V, 125},
    {"RDB$FIELD_POSITION", S, 0},
    {"RDB$QUERY_HEADER", B, 1},
    {"RDB$UPDATE_FLAG", S, 0},
    {"RDB$FIELD_ID", S, 0},
    {"RDB$VIEW_CONTEXT", S, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$DEFAULT_VALUE", B, 2},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$SECURITY_CLASS", N, 0},
    {"RDB$COMPLEX_NAME", N, 0},
    {"RDB$NULL_FLAG", S, 0},
    {"RDB$DEFAULT_SOURCE", B, 1},
    {"RDB$COLLATION_ID", S, 0},
};

// No name column precedes RDB$RELATION_NAME, so its offset does not depend on the name length.
// Three BLOBs and five SMALLINTs put it at 34; where BLOBs are aligned on 8 from the record start,
// the second BLOB moves from 8 to 12 and the name to 38.
const SystemColumn kRelations[] = {
    {"RDB$VIEW_BLR", B, 2},
    {"RDB$VIEW_SOURCE", B, 1},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$RELATION_ID", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$DBKEY_LENGTH", S, 0},
    {"RDB$FORMAT", S, 0},
    {"RDB$FIELD_ID", S, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$SECURITY_CLASS", N, 0},
    {"RDB$EXTERNAL_FILE", V, 253},
    {"RDB$RUNTIME", B, 2},
    {"RDB$EXTERNAL_DESCRIPTION", B, 1},
    {"RDB$OWNER_NAME", N, 0},
    {"RDB$DEFAULT_CLASS", N, 0},
    {"RDB$FLAGS", S, 0},
};

const SystemColumn kViewRelations[] = {
    {"RDB$VIEW_NAME", N, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$VIEW_CONTEXT", S, 0},
    {"RDB$CONTEXT_NAME", N, 0},
};

// The offsets are 0, 2 and 4 under each layout rule: after 4 null-flag bytes the BLOB already
// starts at byte 8 of the record.
const SystemColumn kFormats[] = {
    {"RDB$RELATION_ID", S, 0},
    {"RDB$FORMAT", S, 0},
    {"RDB$DESCRIPTOR", B, 6},
};

const SystemColumn kSecurityClasses[] = {
    {"RDB$SECURITY_CLASS", N, 0},
    {"RDB$ACL", B, 3},
    {"RDB$DESCRIPTION", B, 1},
};

// The odd VARCHAR width costs padding: 2 + 253 bytes end at 255, the sequence goes to 256, and the
// 32-bit start after it moves from 258 to 260.
const SystemColumn kFiles[] = {
    {"RDB$FILE_NAME", V, 253},
    {"RDB$FILE_SEQUENCE", S, 0},
    {"RDB$FILE_START", I, 0},
    {"RDB$FILE_LENGTH", I, 0},
    {"RDB$FILE_FLAGS", S, 0},
    {"RDB$SHADOW_NUMBER", S, 0},
};

const SystemColumn kTypes[] = {
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$TYPE", S, 0},
    {"RDB$TYPE_NAME", N, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$SYSTEM_FLAG", S, 0},
};

const SystemColumn kTriggers[] = {
    {"RDB$TRIGGER_NAME", N, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$TRIGGER_SEQUENCE", S, 0},
    {"RDB$TRIGGER_TYPE", S, 0},
    {"RDB$TRIGGER_SOURCE", B, 1},
    {"RDB$TRIGGER_BLR", B, 2},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$TRIGGER_INACTIVE", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$FLAGS", S, 0},
};

const SystemColumn kDependencies[] = {
    {"RDB$DEPENDENT_NAME", N, 0},
    {"RDB$DEPENDED_ON_NAME", N, 0},
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$DEPENDENT_TYPE", S, 0},
    {"RDB$DEPENDED_ON_TYPE", S, 0},
};

const SystemColumn kFunctions[] = {
    {"RDB$FUNCTION_NAME", N, 0},
    {"RDB$FUNCTION_TYPE", S, 0},
    {"RDB$QUERY_NAME", N, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$MODULE_NAME", V, 253},
    {"RDB$ENTRYPOINT", N, 0},
    {"RDB$RETURN_ARGUMENT", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
};

// Both name lengths are odd, so one padding byte follows the name (31 to 32, or 67 to 68). The
// nine SMALLINTs after it then pack without gaps.
const SystemColumn kFunctionArguments[] = {
    {"RDB$FUNCTION_NAME", N, 0},
    {"RDB$ARGUMENT_POSITION", S, 0},
    {"RDB$MECHANISM", S, 0},
    {"RDB$FIELD_TYPE", S, 0},
    {"RDB$FIELD_SCALE", S, 0},
    {"RDB$FIELD_LENGTH", S, 0},
    {"RDB$FIELD_SUB_TYPE", S, 0},
    {"RDB$CHARACTER_SET_ID", S, 0},
    {"RDB$FIELD_PRECISION", S, 0},
    {"RDB$CHARACTER_LENGTH", S, 0},
};

const SystemColumn kFilters[] = {
    {"RDB$FUNCTION_NAME", N, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$MODULE_NAME", V, 253},
    {"RDB$ENTRYPOINT", N, 0},
    {"RDB$INPUT_SUB_TYPE", S, 0},
    {"RDB$OUTPUT_SUB_TYPE", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
};

const SystemColumn kTriggerMessages[] = {
    {"RDB$TRIGGER_NAME", N, 0},
    {"RDB$MESSAGE_NUMBER", S, 0},
    {"RDB$MESSAGE", V, 78},
};

// RDB$PRIVILEGE is a CHAR of fixed width, so it does not grow with the version's name length.
// After two 31-byte names it fills 62 to 68.
const SystemColumn kUserPrivileges[] = {
    {"RDB$USER", N, 0},
    {"RDB$GRANTOR", N, 0},
    {"RDB$PRIVILEGE", C, 6},
    {"RDB$GRANT_OPTION", S, 0},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$USER_TYPE", S, 0},
    {"RDB$OBJECT_TYPE", S, 0},
};

// The only list with a TIMESTAMP, which is 8 bytes wide but aligned on 4: the state ends at 6 and
// the timestamp starts at 8.
const SystemColumn kTransactions[] = {
    {"RDB$TRANSACTION_ID", I, 0},
    {"RDB$TRANSACTION_STATE", S, 0},
    {"RDB$TIMESTAMP", T, 0},
    {"RDB$TRANSACTION_DESCRIPTION", B, 7},
};

const SystemColumn kGenerators[] = {
    {"RDB$GENERATOR_NAME", N, 0},
    {"RDB$GENERATOR_ID", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
};

const SystemColumn kFieldDimensions[] = {
    {"RDB$FIELD_NAME", N, 0},
    {"RDB$DIMENSION", S, 0},
    {"RDB$LOWER_BOUND", I, 0},
    {"RDB$UPPER_BOUND", I, 0},
};

// Every column is a CHAR, so nothing is aligned. With 31-byte names the offsets are 0, 31, 42, 73,
// 76 and 79, and a wrong width in one row would shift all rows after it.
const SystemColumn kRelationConstraints[] = {
    {"RDB$CONSTRAINT_NAME", N, 0},
    {"RDB$CONSTRAINT_TYPE", C, 11},
    {"RDB$RELATION_NAME", N, 0},
    {"RDB$DEFERRABLE", C, 3},
    {"RDB$INITIALLY_DEFERRED", C, 3},
    {"RDB$INDEX_NAME", N, 0},
};

const SystemColumn kRefConstraints[] = {
    {"RDB$CONSTRAINT_NAME", N, 0},
    {"RDB$CONST_NAME_UQ", N, 0},
    {"RDB$MATCH_OPTION", C, 7},
    {"RDB$UPDATE_RULE", C, 11},
    {"RDB$DELETE_RULE", C, 11},
};

const SystemColumn kCheckConstraints[] = {
    {"RDB$CONSTRAINT_NAME", N, 0},
    {"RDB$TRIGGER_NAME", N, 0},
};

const SystemColumn kLogFiles[] = {
    {"RDB$FILE_NAME", V, 253},
    {"RDB$FILE_SEQUENCE", S, 0},
    {"RDB$FILE_LENGTH", I, 0},
    {"RDB$FILE_PARTITIONS", S, 0},
    {"RDB$FILE_P_OFFSET", I, 0},
    {"RDB$FILE_FLAGS", S, 0},
};

const SystemColumn kProcedures[] = {
    {"RDB$PROCEDURE_NAME", N, 0},
    {"RDB$PROCEDURE_ID", S, 0},
    {"RDB$PROCEDURE_INPUTS", S, 0},
    {"RDB$PROCEDURE_OUTPUTS", S, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$PROCEDURE_SOURCE", B, 1},
    {"RDB$PROCEDURE_BLR", B, 2},
    {"RDB$SECURITY_CLASS", N, 0},
    {"RDB$OWNER_NAME", N, 0},
    {"RDB$RUNTIME", B, 5},
    {"RDB$SYSTEM_FLAG", S, 0},
};

const SystemColumn kProcedureParameters[] = {
    {"RDB$PARAMETER_NAME", N, 0},
    {"RDB$PROCEDURE_NAME", N, 0},
    {"RDB$PARAMETER_NUMBER", S, 0},
    {"RDB$PARAMETER_TYPE", S, 0},
    {"RDB$FIELD_SOURCE", N, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$SYSTEM_FLAG", S, 0},
};

// Two 31-byte names end at 62 and move the 32-bit count to 64; two 67-byte names end at 134 and
// move it to 136. Offsets therefore have to be laid out for each name length.
const SystemColumn kCharacterSets[] = {
    {"RDB$CHARACTER_SET_NAME", N, 0},
    {"RDB$FORM_OF_USE", N, 0},
    {"RDB$NUMBER_OF_CHARACTERS", I, 0},
    {"RDB$DEFAULT_COLLATE_NAME", N, 0},
    {"RDB$CHARACTER_SET_ID", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$FUNCTION_NAME", N, 0},
    {"RDB$BYTES_PER_CHARACTER", S, 0},
};

const SystemColumn kCollations[] = {
    {"RDB$COLLATION_NAME", N, 0},
    {"RDB$COLLATION_ID", S, 0},
    {"RDB$CHARACTER_SET_ID", S, 0},
    {"RDB$COLLATION_ATTRIBUTES", S, 0},
    {"RDB$SYSTEM_FLAG", S, 0},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$FUNCTION_NAME", N, 0},
};

const SystemColumn kExceptions[] = {
    {"RDB$EXCEPTION_NAME", N, 0},
    {"RDB$EXCEPTION_NUMBER", I, 0},
    {"RDB$MESSAGE", V, 78},
    {"RDB$DESCRIPTION", B, 1},
    {"RDB$SYSTEM_FLAG", S, 0},
};

const SystemColumn kRoles[] = {
    {"RDB$ROLE_NAME", N, 0},
    {"RDB$OWNER_NAME", N, 0},
};

// The row count comes from the array itself, so a column added to a list needs no second edit. A
// pointer passed as the list would not compile, because std::size needs a true array.
#define QYV_SYSTEM_TABLE(id, name, list) \
  SystemTableDef { id, name, list, static_cast<uint16_t>(std::size(list)) }

// An entry's place must be its relation id minus kFirstSystemRelation, because SystemTableDefOf
// indexes this array without comparing ids: kRelFormats is 8 and stands at index 7. Two swapped
// entries would compile and hand out each other's columns.
const SystemTableDef kSystemTables[kSystemTableCount] = {
    QYV_SYSTEM_TABLE(kRelDatabase, "RDB$DATABASE", kDatabase),
    QYV_SYSTEM_TABLE(kRelFields, "RDB$FIELDS", kFields),
    QYV_SYSTEM_TABLE(kRelIndexSegments, "RDB$INDEX_SEGMENTS", kIndexSegments),
    QYV_SYSTEM_TABLE(kRelIndices, "RDB$INDICES", kIndices),
    QYV_SYSTEM_TABLE(kRelRelationFields, "RDB$RELATION_FIELDS", kRelationFields),
    QYV_SYSTEM_TABLE(kRelRelations, "RDB$RELATIONS", kRelations),
    QYV_SYSTEM_TABLE(kRelViewRelations, "RDB$VIEW_RELATIONS", kViewRelations),
    QYV_SYSTEM_TABLE(kRelFormats, "RDB$FORMATS", kFormats),
    QYV_SYSTEM_TABLE(kRelSecurityClasses, "RDB$SECURITY_CLASSES", kSecurityClasses),
    QYV_SYSTEM_TABLE(kRelFiles, "RDB$FILES", kFiles),
    QYV_SYSTEM_TABLE(kRelTypes, "RDB$TYPES", kTypes),
    QYV_SYSTEM_TABLE(kRelTriggers, "RDB$TRIGGERS", kTriggers),
    QYV_SYSTEM_TABLE(kRelDependencies, "RDB$DEPENDENCIES", kDependencies),
    QYV_SYSTEM_TABLE(kRelFunctions, "RDB$FUNCTIONS", kFunctions),
    QYV_SYSTEM_TABLE(kRelFunctionArguments, "RDB$FUNCTION_ARGUMENTS", kFunctionArguments),
    QYV_SYSTEM_TABLE(kRelFilters, "RDB$FILTERS", kFilters),
    QYV_SYSTEM_TABLE(kRelTriggerMessages, "RDB$TRIGGER_MESSAGES", kTriggerMessages),
    QYV_SYSTEM_TABLE(kRelUserPrivileges, "RDB$USER_PRIVILEGES", kUserPrivileges),
    QYV_SYSTEM_TABLE(kRelTransactions, "RDB$TRANSACTIONS", kTransactions),
    QYV_SYSTEM_TABLE(kRelGenerators, "RDB$GENERATORS", kGenerators),
    QYV_SYSTEM_TABLE(kRelFieldDimensions, "RDB$FIELD_DIMENSIONS", kFieldDimensions),
    QYV_SYSTEM_TABLE(kRelRelationConstraints, "RDB$RELATION_CONSTRAINTS", kRelationConstraints),
    QYV_SYSTEM_TABLE(kRelRefConstraints, "RDB$REF_CONSTRAINTS", kRefConstraints),
    QYV_SYSTEM_TABLE(kRelCheckConstraints, "RDB$CHECK_CONSTRAINTS", kCheckConstraints),
    QYV_SYSTEM_TABLE(kRelLogFiles, "RDB$LOG_FILES", kLogFiles),
    QYV_SYSTEM_TABLE(kRelProcedures, "RDB$PROCEDURES", kProcedures),
    QYV_SYSTEM_TABLE(kRelProcedureParameters, "RDB$PROCEDURE_PARAMETERS", kProcedureParameters),
    QYV_SYSTEM_TABLE(kRelCharacterSets, "RDB$CHARACTER_SETS", kCharacterSets),
    QYV_SYSTEM_TABLE(kRelCollations, "RDB$COLLATIONS", kCollations),
    QYV_SYSTEM_TABLE(kRelExceptions, "RDB$EXCEPTIONS", kExceptions),
    QYV_SYSTEM_TABLE(kRelRoles, "RDB$ROLES", kRoles),
};

#undef QYV_SYSTEM_TABLE

// Kept apart from kSystemTables because ids 42 and 45 do not continue its run of 1 to 31. With a
// count of 0, BuiltInColumns returns an empty vector and never follows the null column pointer.
const SystemTableDef kDescribedOnly[kDescribedOnlyTableCount] = {
    SystemTableDef{kRelPackages, "RDB$PACKAGES", nullptr, 0},
    SystemTableDef{kRelAuthMapping, "RDB$AUTH_MAPPING", nullptr, 0},
};
// clang-format on

void SetName(char (&field)[kFieldNameSize], const char* text) {
  // Copies at most kFieldNameSize - 1 characters and zero-fills what is left of the field. A
  // longer name is cut, and strncpy then writes no terminator, which is why the last byte is set
  // separately.
  std::strncpy(field, text, kFieldNameSize - 1);
  field[kFieldNameSize - 1] = '\0';
}

}  // namespace

// Must name the same ids as kDescribedOnly above: an id listed only here would make
// SystemTableDefOf return nullptr for it.
const uint16_t kDescribedOnlyTables[kDescribedOnlyTableCount] = {kRelPackages, kRelAuthMapping};

// A pure mapping that looks at the type code alone, with no scale or sub-type. BuiltInColumns and
// SystemColumnInfo both go through it, so a column gets the same program type whichever of them
// made it.
uint16_t SystemTypeCode(uint16_t rdbType) {
  switch (rdbType) {
    case kRdbText:
      return kTypeChar;
    case kRdbVarying:
      return kTypeVarchar;
    case kRdbShort:
      return kTypeSmallint;
    case kRdbLong:
      return kTypeInteger;
    case kRdbInt64:
      return kTypeBigint;
    case kRdbFloat:
      return kTypeFloat;
    case kRdbDouble:
      return kTypeDouble;
    case kRdbDate:
      return kTypeDate;
    case kRdbTime:
      return kTypeTime;
    case kRdbTimestamp:
      return kTypeTimestamp;
    case kRdbBlob:
      return kTypeBlob;
    case kRdbOneByte:
    case kRdbBoolean:
      return kTypeBoolean;
    // 128-bit integers, DECFLOAT and the time-zone types end here. SystemValueWidth still knows
    // their widths, so the columns that follow such a value keep correct offsets.
    default:
      return kTypeUnknown;
  }
}

// The value comes from the version description, and the cast to 8 bits holds both lengths in use,
// 31 and 67.
uint8_t NameLength(uint8_t odsMajor, uint8_t odsType) {
  return static_cast<uint8_t>(ods::DescribeOds(odsMajor, odsType).nameLength);
}

// The result points into constant static arrays, so it stays valid for the whole run and must not
// be freed.
const SystemTableDef* SystemTableDefOf(uint32_t relationId) {
  for (const SystemTableDef& table : kDescribedOnly)
    if (table.relationId == relationId) return &table;
  // Ids 0 and 32 are the nearest ones refused. The lower bound has to be tested before the
  // subtraction below, since 0 - 1 would wrap to a huge unsigned index.
  if (relationId < kFirstSystemRelation || relationId >= kFirstSystemRelation + kSystemTableCount)
    return nullptr;
  return &kSystemTables[relationId - kFirstSystemRelation];
}

// The type and the requested length are stored first because SystemValueWidth reads both from the
// record.
FieldInfo SystemColumnInfo(const char* name, uint16_t rdbType, uint16_t length, uint16_t subType) {
  FieldInfo out{};
  SetName(out.name, name);
  out.rdbType = rdbType;
  out.length = length;
  // Replaces the caller's length for fixed-width types: a SMALLINT passed with length 0 becomes 2,
  // while a CHAR passed with 67 stays 67.
  out.length = static_cast<uint16_t>(SystemValueWidth(out));
  // For other types the sub-type passed in is dropped and stays 0, as in the records
  // BuiltInColumns makes.
  if (rdbType == kRdbBlob) out.subType = subType;
  out.typeCode = SystemTypeCode(rdbType);
  return out;
}

// Element i of the result describes field id i. The widths set here must agree with
// SystemValueWidth, because the layout takes fixed widths from there and not from the length
// field.
std::vector<FieldInfo> BuiltInColumns(const SystemTableDef& table, uint8_t nameLength) {
  std::vector<FieldInfo> columns(table.columnCount, FieldInfo{});
  for (uint16_t i = 0; i < table.columnCount; ++i) {
    const SystemColumn& in = table.columns[i];
    FieldInfo& out = columns[i];
    SetName(out.name, in.name);
    switch (in.type) {
      // The row holds 0 for a name column; its real width depends on the version and comes from
      // the caller.
      case SysType::kName:
        out.rdbType = kRdbText;
        out.length = nameLength;
        break;
      case SysType::kChar:
        out.rdbType = kRdbText;
        out.length = in.length;
        break;
      // The length leaves out the 2-byte length word, which the layout adds: a VARCHAR of 253
      // takes 255 bytes in the record.
      case SysType::kVarchar:
        out.rdbType = kRdbVarying;
        out.length = in.length;
        break;
      case SysType::kSmallint:
        out.rdbType = kRdbShort;
        out.length = 2;
        break;
      case SysType::kInteger:
        out.rdbType = kRdbLong;
        out.length = 4;
        break;
      case SysType::kDouble:
        out.rdbType = kRdbDouble;
        out.length = 8;
        break;
      case SysType::kTimestamp:
        out.rdbType = kRdbTimestamp;
        out.length = 8;
        break;
      // Here the row's number is the sub-type, not a size: RDB$ACL with 3 becomes sub-type 3 and
      // length 8, the width of a BLOB value in the record.
      case SysType::kBlob:
        out.rdbType = kRdbBlob;
        out.subType = in.length;
        out.length = 8;
        break;
    }
    out.typeCode = SystemTypeCode(out.rdbType);
  }
  return columns;
}

}  // namespace catalog
