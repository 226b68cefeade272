#include "script/passes/views.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/creation_order.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/passes/functions.h"
#include "script/text/output.h"
#include "script/text/source_words.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"

namespace script {

std::vector<std::string> DependencyOrder(const std::vector<std::string>& names,
                                         const std::map<std::string, std::vector<std::string>>& uses) {
  std::vector<OrderedObject> views(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    views[i].name = names[i];
    if (const auto found = uses.find(names[i]); found != uses.end()) views[i].uses = found->second;
  }
  std::vector<std::string> order;
  for (const size_t at : CreationOrder(views)) order.push_back(names[at]);
  return order;
}

std::string ViewStatement(const std::string& cursorName, const std::vector<std::string>& columns,
                          const std::string& source, const char* terminator) {
  std::vector<std::string> names;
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
  return text + source + terminator;
}

}  // namespace script

namespace {

constexpr int64_t kContextProcedure = 2;  // RDB$VIEW_RELATIONS.RDB$CONTEXT_TYPE
// Object types of RDB$DEPENDENCIES.
constexpr int64_t kDependentView = 1;
constexpr int64_t kDependedOnFunction = 15;
constexpr int64_t kDependedOnPackageHeader = 18;
constexpr int64_t kDependedOnPackageBody = 19;

}  // namespace

int CDatabase::CreateViews() {
  qyv_gl.SetStatusText("Creating Views");
  deferredViews.clear();
  CTable& viewRelations = script::SystemTable(*this, catalog::kRelViewRelations);
  CTable& relations = script::SystemTable(*this, catalog::kRelRelations);
  CTable& relationFields = script::SystemTable(*this, catalog::kRelRelationFields);
  CTable& procedures = script::SystemTable(*this, catalog::kRelProcedures);
  script::CatalogRow viewRelation(viewRelations);
  script::CatalogRow relation(relations);
  script::CatalogRow field(relationFields);
  std::set<std::string> written, deferred;
  // Views whose source calls a function or a package's routine wait for them as for
  // procedures.
  std::set<std::string> callsRoutines;
  {
    CTable& dependencies = script::SystemTable(*this, catalog::kRelDependencies);
    script::CatalogRow dependency(dependencies);
    for (int r = dependencies.MoveFirst(true); r >= 0 && !dependencies.AtEnd();
         r = dependencies.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      const int64_t on = dependency.Number("RDB$DEPENDED_ON_TYPE", -1);
      if (dependency.Number("RDB$DEPENDENT_TYPE", -1) == kDependentView &&
          (on == kDependedOnFunction || on == kDependedOnPackageHeader ||
           on == kDependedOnPackageBody))
        callsRoutines.insert(dependency.Text("RDB$DEPENDENT_NAME"));
    }
  }
  std::set<std::string> routines;
  if (script::RoutineNames(*this, &routines) == kBreak) return kBreak;
  // A PLAN may name an index that waits for the routines.
  routines.insert(deferredIndexNames.begin(), deferredIndexNames.end());
  // Every view after the views it reads, whatever the order of the catalog rows (a view
  // altered after others read it has its rows anywhere).
  std::vector<std::string> order;
  {
    std::vector<std::string> seen;
    std::map<std::string, std::vector<std::string>> bases;
    for (int r = viewRelations.MoveFirst(true); r >= 0 && !viewRelations.AtEnd();
         r = viewRelations.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      const std::string view = viewRelation.Text("RDB$VIEW_NAME");
      if (view.empty()) continue;
      auto [entry, added] = bases.try_emplace(view);
      if (added) seen.push_back(view);
      entry->second.push_back(viewRelation.Text("RDB$RELATION_NAME"));
    }
    // In the order they were made (isql's extract lists them so), as far as what each
    // reads allows.
    std::map<std::string, int64_t> ids;
    for (int r = relations.MoveFirst(true); r >= 0 && !relations.AtEnd(); r = relations.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      if (!relation.IsNull("RDB$VIEW_BLR"))
        ids.emplace(relation.Text("RDB$RELATION_NAME"), relation.Number("RDB$RELATION_ID", INT64_MAX));
    }
    std::stable_sort(seen.begin(), seen.end(), [&ids](const std::string& a, const std::string& b) {
      const auto idA = ids.find(a), idB = ids.find(b);
      return (idA == ids.end() ? INT64_MAX : idA->second) < (idB == ids.end() ? INT64_MAX : idB->second);
    });
    order = script::DependencyOrder(seen, bases);
  }
  script::OutputFile out;
  bool created = false;
  for (const std::string& view : order) {
    if (BreakRaised()) return kBreak;
    if (written.count(view)) continue;
    // What the view reads from: a procedure, or a view that waits for the procedures,
    // makes it wait too. The walk is on RDB$VIEW_RELATIONS itself, so its position is
    // kept and restored.
    bool readsProcedure = callsRoutines.count(view) != 0;
    if (!readsProcedure) {
      CSysTable* table = SystemTable(catalog::kRelViewRelations);
      const CSysTable::Position here = table ? table->SavePosition() : CSysTable::Position{};
      std::vector<std::pair<std::string, int64_t>> bases;  // name, context type
      const int walked = script::ForEachRowWhere(viewRelations, "RDB$VIEW_NAME", view, [&]() {
        bases.emplace_back(viewRelation.Text("RDB$RELATION_NAME"), viewRelation.Number("RDB$CONTEXT_TYPE", -1));
        return kOk;
      });
      if (walked == kBreak) return kBreak;
      if (table) table->RestorePosition(here);
      for (const auto& [base, contextType] : bases) {
        // Catalogs that record the kind of each source (Firebird 3) mark procedures 2.
        if (deferred.count(base) || contextType == kContextProcedure) {
          readsProcedure = true;
          break;
        }
        const int found = script::FindRowByName(procedures, base);
        if (found == kBreak) return kBreak;
        if (found >= 0) {
          readsProcedure = true;
          break;
        }
      }
    }
    // The cursor stays on the view's row of RDB$RELATIONS.
    constexpr int kFound = 1;
    const int foundView = script::ForEachRowWhere(relations, "RDB$RELATION_NAME", view, []() { return kFound; });
    if (foundView == kBreak) return kBreak;
    if (foundView != kFound) continue;
    // The view's columns in their order (position, then field id).
    std::map<std::pair<int64_t, int64_t>, std::string> columns;
    const int walked = script::ForEachRowWhere(relationFields, "RDB$RELATION_NAME", view, [&]() {
      const int64_t fieldId = field.Number("RDB$FIELD_ID", -1);
      if (fieldId >= 0)
        columns.emplace(std::pair(field.Number("RDB$FIELD_POSITION", fieldId), fieldId), field.Text("RDB$FIELD_NAME"));
      return kOk;
    });
    if (walked == kBreak) return kBreak;
    std::vector<std::string> names;
    for (const auto& [key, name] : columns) names.push_back(name);
    std::string source;
    written.insert(view);
    // A view whose query could leave its statement is not written.
    if (!script::WritableSourceText(
            relation.BlobText("RDB$VIEW_SOURCE"),
            script::kPlainTerminator,
                                    "View", view, &source))
      continue;
    if (script::NamesRoutine(source, routines)) readsProcedure = true;
    // Once one view waits, the views made after it wait too, so they keep their order.
    if (!deferred.empty()) readsProcedure = true;
    // Views that read from a stored procedure (directly or through another such view)
    // cannot be created before the procedures: the procedure pass writes them once
    // every procedure has its parameters, in the order of what each needs
    // (creation_order.h).
    if (readsProcedure) {
      script::OrderedObject deferredView;
      deferredView.kind = script::OrderedKind::kView;
      deferredView.name = script::UndoubleApostrophes(view);
      deferredView.source = source;
      deferredView.statement = script::ViewStatement(view, names, source, "");
      deferredViews.push_back(std::move(deferredView));
      deferred.insert(view);
      continue;
    }
    if (!created) {
      created = true;
      CreateOutputFile(u"Views.sql", &out);
      if (!out.IsOpen()) {
        gLog.Log("Cant create Views.sql");
        return kNotFound;
      }
      AddBatchLine(batchFiles, "Views.sql");
      if (script::MetadataTextIsUtf8() && WriteStatement(out, "SET NAMES UTF8;\n") != kOk)
        return kWriteFailed;
      if (WriteStatement(out, ConnectLine) != kOk) return kWriteFailed;
    }
    if (WriteStatement(out, script::ViewStatement(view, names, source)) != kOk) return kWriteFailed;
    ++qyv_gl.ViewCount;
  }
  if (!out.Close()) return kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
