// The catalog's description of itself. RDB$RELATION_FIELDS lists the columns of every
// relation, system tables included, with their domains, and RDB$FIELDS gives each
// domain's type and length. The columns that hold this (RDB$RELATION_FIELDS:
// RDB$FIELD_NAME, RDB$RELATION_NAME, RDB$FIELD_SOURCE; RDB$FIELDS: RDB$FIELD_NAME,
// RDB$FIELD_LENGTH, RDB$FIELD_TYPE) lie before every column whose type changed
// between versions, so they are read with the built-in layout; what they say then
// corrects the built-in lists of all system tables (Firebird 3 widens RDB$EDIT_STRING,
// the file and module names, the messages and entry points, and makes
// RDB$TRIGGER_TYPE and RDB$TRANSACTION_ID 64-bit, which moves every later column).
// Newer catalogs also append columns at the end of each table (Firebird 3:
// RDB$GENERATORS.RDB$INITIAL_VALUE, RDB$PROCEDURE_PARAMETERS.RDB$NULL_FLAG, ...); once
// RDB$RELATION_FIELDS and RDB$FIELDS are corrected, their field ids and sub-types can
// be read too, and those columns are added after the built-in ones in field-id order.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CSysTable;

namespace catalog {

struct DescribedColumn {
  std::string name;
  uint16_t rdbType = 0;
  uint16_t length = 0;
  // RDB$FIELD_SUB_TYPE of the domain and RDB$FIELD_ID of the column; -1 when NULL or
  // not read.
  int32_t subType = -1;
  int32_t fieldId = -1;
};

// The columns of one relation as its catalog describes them, in RDB$RELATION_FIELDS
// order; `fieldCount` counts them all (a column whose domain is missing has type 0).
struct RelationDescription {
  std::vector<DescribedColumn> columns;
  uint32_t fieldCount = 0;
};

// By relation name, for the system tables only.
using CatalogDescription = std::map<std::string, RelationDescription>;

// Reads the description of the 31 system tables from the open RDB$RELATION_FIELDS
// and RDB$FIELDS tables (moving their cursors). kOk or kBreak. Field ids and
// sub-types lie after the columns that moved: they mean something only when the two
// tables' own layouts were corrected before the call.
int ReadCatalogDescription(CSysTable& relationFields, CSysTable& fields, CatalogDescription* out);

// True when the description agrees with the layout that read it: the three
// RDB$RELATION_FIELDS columns and the three RDB$FIELDS columns it came from have
// the types and lengths they were read with. Otherwise the description was read
// from misplaced bytes and must not be used.
bool DescriptionIsConsistent(const CatalogDescription& description, const CSysTable& relationFields,
                             const CSysTable& fields);

// Gives every column of `table` that the description names with a known type its
// described type and length, sizes the null-flag area (Firebird ODS 12) for the
// described number of fields, and lays the table out again. The number of columns
// that changed.
int ApplyDescription(const RelationDescription& description, CSysTable& table);

// Adds to `table`, after its built-in columns, the described columns that the
// built-in list lacks, in field-id order from the first id after the built-in ones,
// and lays the table out again; earlier columns keep their places. Nothing is added
// when a described column of the built-in list has another field id than its place
// in the list (the ids were read from misplaced bytes); the additions end at the
// first id that is missing, given twice or of a type the system does not know (the
// later ones' places are unknown), and before a column that would end beyond the
// longest record. Columns added by an earlier call are removed first. The number of
// columns added.
int AppendDescribedColumns(const RelationDescription& description, CSysTable& table);

// True when `again` (read after the layouts were corrected) names the same columns
// of the same relations with the same types and lengths as `first`.
bool SameDescription(const CatalogDescription& first, const CatalogDescription& again);

}  // namespace catalog
