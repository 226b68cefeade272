// The catalog's description of itself. RDB$RELATION_FIELDS lists the columns of every
// relation, system tables included, with their domains, and RDB$FIELDS gives each
// domain's type and length. The columns that hold this (RDB$RELATION_FIELDS:
// RDB$FIELD_NAME, RDB$RELATION_NAME, RDB$FIELD_SOURCE; RDB$FIELDS: RDB$FIELD_NAME,
// RDB$FIELD_LENGTH, RDB$FIELD_TYPE) lie before every column whose type changed
// between versions, so they are read with the built-in layout; what they say then
// corrects the built-in lists of all system tables (Firebird 3 widens RDB$EDIT_STRING,
// the file and module names, the messages and entry points, and makes
// RDB$TRIGGER_TYPE and RDB$TRANSACTION_ID 64-bit, which moves every later column).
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
// and RDB$FIELDS tables (moving their cursors). kOk or kBreak.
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

}  // namespace catalog
