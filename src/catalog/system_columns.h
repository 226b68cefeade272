// The built-in description of the 31 system tables that the catalog reads: for each
// table its relation id, its name and its columns in field-id order, with the
// physical type each column has in the catalogs of InterBase and of Firebird before
// on-disk structure 12. Newer catalogs append columns at the end of each list and
// widen a few of them; those are corrected from the catalog's own description of
// itself (self_description.h). The lists are the fallback when that description
// cannot be read, and the only description of the older versions.
#pragma once
#include <cstdint>
#include <vector>

#include "ods/field_info.h"

namespace catalog {

// Column types of the built-in lists.
enum class SysType : uint8_t {
  kName,       // CHAR(N): a name column, N = the version's name length (31 or 67)
  kChar,       // CHAR(length)
  kVarchar,    // VARCHAR(length)
  kSmallint,   // 16-bit integer
  kInteger,    // 32-bit integer
  kDouble,     // DOUBLE PRECISION
  kTimestamp,  // TIMESTAMP
  kBlob,       // BLOB of the sub-type given
};

struct SystemColumn {
  const char* name;
  SysType type;
  uint16_t length;  // kChar, kVarchar: bytes; kBlob: the blob sub-type
};

struct SystemTableDef {
  uint16_t relationId;
  const char* name;
  const SystemColumn* columns;
  uint16_t columnCount;
};

// Relation ids of the system tables read by the catalog, in opening order.
constexpr uint16_t kFirstSystemRelation = 1;
constexpr uint16_t kSystemTableCount = 31;

// RDB$RELATIONS.RDB$SYSTEM_FLAG of the relations whose rows are user data: 0 a user
// relation; 2 the relations of the interactive query tool, which hold what its users
// wrote.
inline bool IsUserDataRelation(int64_t systemFlag) {
  return systemFlag == 0 || systemFlag == 2;
}

constexpr uint16_t kRelDatabase = 1;
constexpr uint16_t kRelFields = 2;
constexpr uint16_t kRelIndexSegments = 3;
constexpr uint16_t kRelIndices = 4;
constexpr uint16_t kRelRelationFields = 5;
constexpr uint16_t kRelRelations = 6;
constexpr uint16_t kRelViewRelations = 7;
constexpr uint16_t kRelFormats = 8;
constexpr uint16_t kRelSecurityClasses = 9;
constexpr uint16_t kRelFiles = 10;
constexpr uint16_t kRelTypes = 11;
constexpr uint16_t kRelTriggers = 12;
constexpr uint16_t kRelDependencies = 13;
constexpr uint16_t kRelFunctions = 14;
constexpr uint16_t kRelFunctionArguments = 15;
constexpr uint16_t kRelFilters = 16;
constexpr uint16_t kRelTriggerMessages = 17;
constexpr uint16_t kRelUserPrivileges = 18;
constexpr uint16_t kRelTransactions = 19;
constexpr uint16_t kRelGenerators = 20;
constexpr uint16_t kRelFieldDimensions = 21;
constexpr uint16_t kRelRelationConstraints = 22;
constexpr uint16_t kRelRefConstraints = 23;
constexpr uint16_t kRelCheckConstraints = 24;
constexpr uint16_t kRelLogFiles = 25;
constexpr uint16_t kRelProcedures = 26;
constexpr uint16_t kRelProcedureParameters = 27;
constexpr uint16_t kRelCharacterSets = 28;
constexpr uint16_t kRelCollations = 29;
constexpr uint16_t kRelExceptions = 30;
constexpr uint16_t kRelRoles = 31;

// System tables of Firebird 3 and later that have no built-in column list: every
// column comes from the catalog's own description (self_description.h), so they are
// read only when that description could be read. Their relation ids are fixed in
// those catalogs; the catalog opens them only after RDB$RELATIONS confirmed the name.
constexpr uint16_t kRelPackages = 42;
constexpr uint16_t kRelAuthMapping = 45;
constexpr uint16_t kDescribedOnlyTableCount = 2;
extern const uint16_t kDescribedOnlyTables[kDescribedOnlyTableCount];

// Name length of the name columns: 67 bytes in InterBase ODS 11 and later, 31 bytes
// in every other version.
constexpr uint8_t kShortNameLength = 31;
constexpr uint8_t kLongNameLength = 67;
uint8_t NameLength(uint8_t odsMajor, uint8_t odsType);

// The built-in description of relation `relationId` (1..31, or one of the tables
// described only by the catalog, whose list is empty); nullptr for any other id.
const SystemTableDef* SystemTableDefOf(uint32_t relationId);

// Program type code of a system-table column of the given RDB$FIELD_TYPE. System
// columns are plain: 64-bit integers are handed out as BIGINT (no scale), and a
// type the system does not know is kTypeUnknown.
uint16_t SystemTypeCode(uint16_t rdbType);

// The built-in columns of a table as FieldInfo records: name, type code,
// RDB$FIELD_TYPE code, sub-type and length; everything else zero (offsets are laid
// out by LayOutSystemColumns).
std::vector<FieldInfo> BuiltInColumns(const SystemTableDef& table, uint8_t nameLength);

// One system column of the given RDB$FIELD_TYPE as BuiltInColumns makes it: the
// name (cut to the FieldInfo name), the type code, the width of a fixed-width type
// whatever `length` says (a CHAR or VARCHAR keeps `length`), the sub-type for a BLOB
// only, everything else zero. Used for the columns that newer catalogs append.
FieldInfo SystemColumnInfo(const char* name, uint16_t rdbType, uint16_t length, uint16_t subType);

}  // namespace catalog
