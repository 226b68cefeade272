/*
 * Turns the rows of the mapping catalog into a script of CREATE MAPPING statements. The pass walks
 * the cursor, passes over system rows, copies each remaining row into a plain struct and has its
 * text built from that alone. An empty text means the row cannot be expressed; it is logged and
 * the walk goes on.
 */
#include "script/passes/mappings.h"

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

namespace script {

std::string MappingStatement(const MappingRow& row) {
  std::string text = "CREATE MAPPING " + QuoteCursorIdentifier(row.name) + " USING ";
  // The plug-in name matters only for P; a letter outside these four refuses the whole row rather
  // than leave half a statement.
  if (row.usingKind == "P")
    text += row.plugin.empty() ? "ANY PLUGIN" : "PLUGIN " + QuoteCursorIdentifier(row.plugin);
  else if (row.usingKind == "S")
    text += "ANY PLUGIN SERVERWIDE";
  else if (row.usingKind == "M")
    text += "MAPPING";
  else if (row.usingKind == "*")
    text += "\"*\"";
  else
    return {};
  if (!row.database.empty()) text += " IN " + QuoteCursorIdentifier(row.database);
  if (row.fromType.empty()) return {};
  // The kind of source is a word the engine keeps as written ("USER", "Certificate").
  const std::string fromType = QuoteCursorIdentifier(row.fromType);
  // A source of * with type USER gives FROM ANY and the type, with no name after it.
  text += row.from == "*" ? " FROM ANY " + fromType
                          : " FROM " + fromType + " " + QuoteCursorIdentifier(row.from);
  // Every target type except 1 becomes TO USER.
  text += row.toType == 1 ? " TO ROLE" : " TO USER";
  if (!row.to.empty()) text += " " + QuoteCursorIdentifier(row.to);
  return text + ";\n";
}

}  // namespace script

int CDatabase::CreateMappings() {
  qyv_gl.SetStatusText("Creating Mappings");
  script::PassScript out(*this, "Mappings.sql");
  CTable& mappings = script::SystemTable(*this, catalog::kRelAuthMapping);
  script::CatalogRow row(mappings);
  for (int r = mappings.MoveFirst(true); r >= 0 && !mappings.AtEnd(); r = mappings.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (row.Number("RDB$SYSTEM_FLAG") != 0) continue;
    script::MappingRow mapping;
    mapping.name = row.Text("RDB$MAP_NAME");
    mapping.usingKind = row.Text("RDB$MAP_USING");
    mapping.plugin = row.Text("RDB$MAP_PLUGIN");
    mapping.database = row.Text("RDB$MAP_DB");
    mapping.fromType = row.Text("RDB$MAP_FROM_TYPE");
    mapping.from = row.Text("RDB$MAP_FROM");
    mapping.toType = static_cast<int>(row.Number("RDB$MAP_TO_TYPE"));
    mapping.to = row.Text("RDB$MAP_TO");
    const std::string statement = script::MappingStatement(mapping);
    // The builder does not check the name, so an empty one is caught here.
    if (mapping.name.empty() || statement.empty()) {
      gLog.Printf("Mapping \"%s\" cannot be written", mapping.name.c_str());
      continue;
    }
    if (out.Write(statement) != kOk) return kWriteFailed;
  }
  // Once a script is started, the result depends on its commit and close; CreateScripts checks for
  // a break itself.
  if (out.Started()) return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
