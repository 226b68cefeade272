/*
 * Reads the rows of RDB$RELATIONS into a map keyed by relation name and answers lookups from it
 * without going back to the catalog. Load has to return kOk first: until then a lookup may miss a
 * table and report it as persistent.
 */
#include "script/passes/table_kinds.h"

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/sql_security.h"

namespace script {

void TableCatalog::Reset() {
  loaded_ = false;
  tables_.clear();
}

int TableCatalog::Load(CDatabase& db) {
  if (loaded_) return kOk;
  Reset();
  CTable& relations = SystemTable(db, catalog::kRelRelations);
  CatalogRow relation(relations);
  for (int r = relations.MoveFirst(true); r >= 0 && !relations.AtEnd(); r = relations.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    TableOptions options;
    options.kind = TableKindOf(relation.Number("RDB$RELATION_TYPE", 0));
    options.externalFile = relation.Text("RDB$EXTERNAL_FILE");
    options.sqlSecurity = SqlSecurityClause(relation);
    // Catalogs without the type column mark external tables by their file alone.
    if (!options.externalFile.empty()) options.kind = TableKind::kExternal;
    tables_.emplace(relation.Text("RDB$RELATION_NAME"), std::move(options));
  }
  // Set only after the whole walk: a break leaves it false, so the next Load clears the partial
  // map and starts over.
  loaded_ = true;
  return kOk;
}

TableOptions TableCatalog::OptionsOf(const std::string& table) const {
  const auto found = tables_.find(table);
  return found == tables_.end() ? TableOptions{} : found->second;
}

}  // namespace script
