// What the table pass needs to know about a user table besides its columns: its kind
// (persistent, external, global temporary) with the external file, and its SQL
// SECURITY. Read once per run
// from RDB$RELATIONS, so the pass does not walk it once per table while it walks
// RDB$RELATIONS itself.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "script/passes/table_definition.h"

class CDatabase;

namespace script {

class TableCatalog {
 public:
  void Reset();
  // Reads RDB$RELATIONS unless it was read already. kOk or kBreak.
  int Load(CDatabase& db);
  // The options of a table (names as the cursor hands them out); a table the catalog
  // does not list is persistent.
  TableOptions OptionsOf(const std::string& table) const;

 private:
  bool loaded_ = false;
  std::map<std::string, TableOptions> tables_;
};

}  // namespace script
