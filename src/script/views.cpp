/*
 * Writes a CREATE VIEW statement to Views.sql for the views named in RDB$VIEW_RELATIONS, in the
 * order they are first met there. For each new name CreateViews finds the source in RDB$RELATIONS
 * and the columns in RDB$RELATION_FIELDS, and ViewStatement joins them. The row readers follow
 * their table's cursor, so a value must be read while the cursor stands on its row.
 */
#include "script/views.h"

#include <map>
#include <set>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "plugin/run_state.h"
#include "script/database.h"
#include "script/domains.h"
#include "script/output.h"
#include "script/sql_text.h"

namespace script {

std::string ViewStatement(const std::string& cursorName, const std::vector<std::string>& columns,
                          const std::string& source) {
  std::vector<std::string> names;
  // Empty names go before the list is laid out, so that the last name left gets the closing
  // bracket rather than a comma.
  for (const std::string& column : columns)
    if (!column.empty()) names.push_back(QuoteCursorIdentifier(column));
  std::string text = "CREATE VIEW " + QuoteCursorIdentifier(cursorName) + "\n";
  if (names.empty()) {
    text += "AS\n";
  } else {
    text += "(";
    for (size_t i = 0; i < names.size(); ++i)
      text += "\t" + names[i] + (i + 1 < names.size() ? ",\n" : ") AS\n");
  }
  return text + source + ";\n";
}

}  // namespace script

int CDatabase::CreateViews() {
  qyv_gl.SetStatusText("Creating Views");
  CTable& viewRelations = script::SystemTable(*this, catalog::kRelViewRelations);
  CTable& relations = script::SystemTable(*this, catalog::kRelRelations);
  CTable& relationFields = script::SystemTable(*this, catalog::kRelRelationFields);
  script::CatalogRow viewRelation(viewRelations);
  script::CatalogRow relation(relations);
  script::CatalogRow field(relationFields);
  // RDB$VIEW_RELATIONS has a row for each table a view uses, so a view over three tables comes up
  // three times; this set keeps it to one statement.
  std::set<std::string> written;
  platform::File out;
  bool created = false;
  for (int r = viewRelations.MoveFirst(true); r >= 0 && !viewRelations.AtEnd();
       r = viewRelations.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string view = viewRelation.Text("RDB$VIEW_NAME");
    if (view.empty() || written.count(view)) continue;
    bool found = false;
    for (int s = relations.MoveFirst(true); s >= 0 && !relations.AtEnd(); s = relations.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      if (relation.Text("RDB$RELATION_NAME") == view) {
        // Leaves the cursor on the view's row, where BlobText reads the source further down;
        // nothing in between may move `relations`.
        found = true;
        break;
      }
    }
    if (!found) continue;
    // The file, its batch line and the connect line wait for the first view found, so a database
    // without views gets none of them.
    if (!created) {
      created = true;
      CreateOutputFile(u"Views.sql", &out);
      if (!out.IsOpen()) {
        gLog.Log("Cant create Views.sql");
        return kNotFound;
      }
      AddBatchLine(batchFiles, "Views.sql");
      if (WriteStatement(out, ConnectLine) != kOk) return kWriteFailed;
    }
    // The view's columns in their order (position, then field id).
    std::map<std::pair<int64_t, int64_t>, std::string> columns;
    for (int s = relationFields.MoveFirst(true); s >= 0 && !relationFields.AtEnd();
         s = relationFields.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      if (field.Text("RDB$RELATION_NAME") != view) continue;
      const int64_t fieldId = field.Number("RDB$FIELD_ID", -1);
      if (fieldId < 0) continue;
      // The map sorts by position, then field id. A missing position falls back to the id, so
      // field 3 gets the key (3, 3). For a repeated key the first row read wins.
      columns.emplace(std::pair(field.Number("RDB$FIELD_POSITION", fieldId), fieldId),
                      field.Text("RDB$FIELD_NAME"));
    }
    std::vector<std::string> names;
    for (const auto& [key, name] : columns) names.push_back(name);
    const std::string statement =
        script::ViewStatement(view, names, relation.BlobText("RDB$VIEW_SOURCE"));
    if (WriteStatement(out, statement) != kOk) return kWriteFailed;
    ++qyv_gl.ViewCount;
    // Recorded only after the statement has been written.
    written.insert(view);
  }
  return BreakRaised() ? kBreak : kOk;
}
