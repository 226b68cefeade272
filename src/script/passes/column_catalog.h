// What the table definitions need to know about user columns beyond their
// descriptions: the character set and collation of each text column and the bounds
// of each array column. Read from the catalog once per run (RDB$RELATION_FIELDS,
// RDB$FIELDS, RDB$CHARACTER_SETS, RDB$COLLATIONS, RDB$FIELD_DIMENSIONS and, for the
// identity columns of Firebird 4 catalogs, RDB$GENERATORS), so the table
// pass does not walk the system tables once per column.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ods/field_info.h"
#include "script/rows/column_kind.h"

class CCatalog;

namespace script {

class ColumnCatalog {
 public:
  // Forgets what was read (a new run).
  void Reset();
  // Reads the five tables unless they were read already. kOk or kBreak.
  int Load(CCatalog& catalog);

  // The extras of a column of table `table` (names as the cursor hands them out).
  // Sets *isArray when the column's domain has dimensions.
  ColumnExtras ExtrasOf(const std::string& table, const FieldInfo& column, bool* isArray) const;

  // The collation a column of a domain names besides its domain's (COLLATE in the
  // column's own definition, even when it equals the domain's): its catalog name, or
  // empty when the column names none.
  std::string OwnCollation(const std::string& table, const FieldInfo& column) const;

 private:
  int LoadIdentities(CCatalog& catalog);

  struct Domain {
    int charsetId = 0;
    int collationId = 0;
    int dimensions = 0;
  };
  struct Charset {
    std::string name;
    int bytesPerCharacter = 0;
  };

  bool loaded_ = false;
  std::map<std::string, Domain> domains_;
  // (table, column) -> RDB$RELATION_FIELDS.RDB$COLLATION_ID, -1 when NULL.
  std::map<std::pair<std::string, std::string>, int> columnCollations_;
  std::map<int, Charset> charsets_;
  std::map<std::pair<int, int>, std::string> collations_;  // (charset, collation)
  struct Identity {
    IdentityKind kind = IdentityKind::kNone;
    std::string generator;
  };
  struct Generator {
    int64_t id = -1;
    int64_t start = 0;
    int64_t increment = 1;
  };
  // (table, column) -> the identity of the column; generator name -> its numbers.
  std::map<std::pair<std::string, std::string>, Identity> identities_;
  std::map<std::string, Generator> generators_;
  // Domain -> bounds by dimension.
  std::map<std::string, std::map<int, std::pair<int32_t, int32_t>>> bounds_;
};

}  // namespace script
