/*
 * Walks the character sets of the catalog and writes an ALTER CHARACTER SET for those whose
 * default collation differs from their own name. The row reader is bound to the table once and
 * follows its cursor, so values belong to the row the loop stands on.
 */
#include "script/passes/character_sets.h"

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

namespace script {

std::string DefaultCollationStatement(const std::string& charset, const std::string& collation) {
  return "ALTER CHARACTER SET " + QuoteCursorIdentifier(charset) + " SET DEFAULT COLLATION " +
         QuoteCursorIdentifier(collation) + ";\n";
}

}  // namespace script

int CDatabase::CreateCharacterSets() {
  qyv_gl.SetStatusText("Creating Character sets");
  script::PassScript out(*this, "CharacterSets.sql");
  CTable& charsets = script::SystemTable(*this, catalog::kRelCharacterSets);
  script::CatalogRow row(charsets);
  for (int r = charsets.MoveFirst(true); r >= 0 && !charsets.AtEnd(); r = charsets.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = row.Text("RDB$CHARACTER_SET_NAME");
    // With UTF8 as the set, a default of UTF8 is passed over, while UNICODE_CI leads to a
    // statement.
    const std::string collation = row.Text("RDB$DEFAULT_COLLATE_NAME");
    // Every character set starts with the collation of its own name as its default.
    if (name.empty() || collation.empty() || collation == name) continue;
    if (out.Write(script::DefaultCollationStatement(name, collation)) != kOk) return kWriteFailed;
  }
  // A started script must be committed and closed before success is reported; a failure there
  // counts as a failed write.
  if (out.Started()) return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
