/*
 * Collects COMMENT ON statements for the described objects of the catalog and writes them as one
 * script. CreateComments first notes which relations are views, then calls AddComments once per
 * system table with a function that names the object of a row. An empty name drops the row, which
 * is how system objects and unnamed items are filtered out. Statements gather in memory, so a
 * catalog without any produces no script here. Trigger comments take another path: they are
 * appended to deferredTriggerGrants instead of the list.
 */
#include "script/passes/comments.h"

#include <set>
#include <vector>

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/passes/constraints.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"

namespace script {

// The object text is inserted as it stands, so its identifiers must already be quoted; the
// description becomes a string literal here.
std::string CommentStatement(std::string_view object, std::string_view description) {
  return "COMMENT ON " + std::string(object) + " IS " + StringLiteral(description) + ";\n";
}

// Wraps a statement in an EXECUTE BLOCK that runs it only if the index is found in RDB$INDICES at
// that moment. The statement is passed to EXECUTE STATEMENT as a string, so a missing index does
// not make the block fail.
std::string IfIndexExists(const std::string& indexName, const std::string& statement) {
  // Works on a copy whose closing semicolons and line ends are cut, since the terminator belongs
  // to the script and not to the statement text being executed.
  std::string inner = statement;
  while (!inner.empty() && (inner.back() == '\n' || inner.back() == ';')) inner.pop_back();
  const TermBlock block({inner});
  return block.Wrap("EXECUTE BLOCK AS\nBEGIN\n  IF (EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = " +
                    StringLiteral(indexName) + ")) THEN\n    EXECUTE STATEMENT " + StringLiteral(inner) +
                    ";\nEND");
}

namespace {

// Walks one system table and adds a statement for every row with a description that
// `object` names (an empty object: the row is left out).
// Walks one system table and adds a statement for every row with a description that
// `object` names (an empty object: the row is left out); `statementOf` makes the
// statement of a row from its plain COMMENT ON.
template <typename ObjectOf, typename StatementOf>
int AddComments(CDatabase& db, uint16_t relationId, ObjectOf objectOf, StatementOf statementOf,
                std::vector<std::string>* out) {
  CTable& table = SystemTable(db, relationId);
  CatalogRow row(table);
  for (int r = table.MoveFirst(true); r >= 0 && !table.AtEnd(); r = table.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (row.IsNull("RDB$DESCRIPTION")) continue;
    const std::string description = row.BlobText("RDB$DESCRIPTION");
    if (description.empty()) continue;
    // The object is named only for rows with a non-empty description. The trigger function in
    // CreateComments relies on this, as it stores its statement while being asked for a name.
    const std::string object = objectOf(row);
    if (!object.empty()) out->push_back(statementOf(row, CommentStatement(object, description)));
  }
  return kOk;
}

// The short form for tables whose plain COMMENT ON needs no wrapping: the statement passes through
// unchanged.
template <typename ObjectOf>
int AddComments(CDatabase& db, uint16_t relationId, ObjectOf objectOf, std::vector<std::string>* out) {
  return AddComments(db, relationId, objectOf, [](CatalogRow&, std::string statement) { return statement; },
                     out);
}

bool IsUserObject(CatalogRow& row) {
  return row.Number("RDB$SYSTEM_FLAG") == 0;
}

// An empty name gives an empty text instead of a bare keyword, so AddComments leaves the row out.
std::string Named(const char* kind, const std::string& cursorName) {
  return cursorName.empty() ? std::string() : std::string(kind) + " " + QuoteCursorIdentifier(cursorName);
}

// A routine's name, after its package's when it has one: "PKG.P".
std::string RoutineName(CatalogRow& row, const char* nameColumn) {
  // Package and routine are quoted separately with the dot between them; quoting the joined text
  // would make it a single identifier.
  const std::string package = row.Text("RDB$PACKAGE_NAME");
  return (package.empty() ? std::string() : QuoteCursorIdentifier(package) + ".") +
         QuoteCursorIdentifier(row.Text(nameColumn));
}

}  // namespace

}  // namespace script

int CDatabase::CreateComments() {
  using script::CatalogRow;
  using script::Named;
  qyv_gl.SetStatusText("Creating Comments");
  // The statements are held back until the walks are done, so a break during them leaves no partly
  // written Comments.sql.
  std::vector<std::string> statements;
  // Views are told apart from tables by their source.
  std::set<std::string> views;
  {
    // This walk must be finished before AddComments moves through the same table for the relation
    // comments.
    CTable& relations = script::SystemTable(*this, catalog::kRelRelations);
    CatalogRow relation(relations);
    for (int r = relations.MoveFirst(true); r >= 0 && !relations.AtEnd(); r = relations.MoveNext(true)) {
      if (BreakRaised()) return kBreak;
      if (!relation.IsNull("RDB$VIEW_BLR")) views.insert(relation.Text("RDB$RELATION_NAME"));
    }
  }
  const auto user = [](CatalogRow& row) { return script::IsUserObject(row); };
  // The elements of a braced list are evaluated from left to right, so the statements come out in
  // the order of the calls. A break does not skip the later calls; the results are checked once
  // the list is complete.
  const int results[] = {
      script::AddComments(*this, catalog::kRelDatabase, [](CatalogRow&) { return std::string("DATABASE"); },
                          &statements),
      script::AddComments(*this, catalog::kRelCharacterSets, [](CatalogRow& row) {
        // There is no system flag test here, so a description on a built-in character set is
        // written as well.
        return Named("CHARACTER SET", row.Text("RDB$CHARACTER_SET_NAME")); }, &statements),
      script::AddComments(*this, catalog::kRelCollations, [&](CatalogRow& row) {
        return user(row) ? Named("COLLATION", row.Text("RDB$COLLATION_NAME")) : std::string(); }, &statements),
      script::AddComments(*this, catalog::kRelExceptions, [&](CatalogRow& row) {
        return user(row) ? Named("EXCEPTION", row.Text("RDB$EXCEPTION_NAME")) : std::string(); }, &statements),
      script::AddComments(*this, catalog::kRelGenerators, [&](CatalogRow& row) {
        return user(row) ? Named("SEQUENCE", row.Text("RDB$GENERATOR_NAME")) : std::string(); }, &statements),
      script::AddComments(*this, catalog::kRelFields, [&](CatalogRow& row) {
        const std::string name = row.Text("RDB$FIELD_NAME");
        // Columns declared without a named domain get one from the engine with an RDB$ name; such
        // names are not the user's and may differ in the rebuilt database.
        return user(row) && name.compare(0, 4, "RDB$") != 0 ? Named("DOMAIN", name) : std::string(); }, &statements),
      script::AddComments(*this, catalog::kRelRelations, [&](CatalogRow& row) {
        const std::string name = row.Text("RDB$RELATION_NAME");
        if (!user(row) || script::IsSystemRelationName(name)) return std::string();
        // COMMENT ON needs the right keyword for the relation, so a name in the set gathered above
        // gives VIEW and another gives TABLE.
        return Named(views.count(name) ? "VIEW" : "TABLE", name); }, &statements),
      script::AddComments(*this, catalog::kRelRelationFields, [&](CatalogRow& row) {
        const std::string relation = row.Text("RDB$RELATION_NAME");
        const std::string field = row.Text("RDB$FIELD_NAME");
        if (!user(row) || script::IsSystemRelationName(relation) || field.empty()) return std::string();
        return "COLUMN " + script::QuoteCursorIdentifier(relation) + "." + script::QuoteCursorIdentifier(field); },
                          &statements),
      // Routines of a package and their parameters are named after the package.
      script::AddComments(*this, catalog::kRelProcedures, [&](CatalogRow& row) {
        // The name is tested before the text is built, because the keyword in front would make the
        // result non-empty and the row would not be dropped.
        if (!user(row) || row.Text("RDB$PROCEDURE_NAME").empty()) return std::string();
        return "PROCEDURE " + script::RoutineName(row, "RDB$PROCEDURE_NAME"); }, &statements),
      script::AddComments(*this, catalog::kRelProcedureParameters, [&](CatalogRow& row) {
        if (!user(row) || row.Text("RDB$PARAMETER_NAME").empty()) return std::string();
        return "PROCEDURE PARAMETER " + script::RoutineName(row, "RDB$PROCEDURE_NAME") + "." +
               script::QuoteCursorIdentifier(row.Text("RDB$PARAMETER_NAME")); }, &statements),
      script::AddComments(*this, catalog::kRelFunctions, [&](CatalogRow& row) {
        if (!user(row) || row.Text("RDB$FUNCTION_NAME").empty()) return std::string();
        // A function with a module name lives in an external library and takes the EXTERNAL
        // FUNCTION form; a packaged or stored one takes FUNCTION.
        const bool external = !row.Text("RDB$MODULE_NAME").empty();
        return std::string(external ? "EXTERNAL FUNCTION " : "FUNCTION ") +
               script::RoutineName(row, "RDB$FUNCTION_NAME"); }, &statements),
      script::AddComments(*this, catalog::kRelFunctionArguments, [&](CatalogRow& row) {
        const std::string argument = row.Text("RDB$ARGUMENT_NAME");
        // An argument without a name cannot be addressed by a comment.
        if (argument.empty()) return std::string();
        return "FUNCTION PARAMETER " + script::RoutineName(row, "RDB$FUNCTION_NAME") + "." +
               script::QuoteCursorIdentifier(argument); }, &statements),
      script::AddComments(*this, catalog::kRelFilters, [&](CatalogRow& row) {
        return user(row) ? Named("FILTER", row.Text("RDB$FUNCTION_NAME")) : std::string(); }, &statements),
      script::AddComments(*this, catalog::kRelIndices, [&](CatalogRow& row) {
        const std::string name = row.Text("RDB$INDEX_NAME");
        // Index names starting with RDB$ are given out by the engine, so the same name might
        // belong to another index after the rebuild.
        if (name.compare(0, 4, "RDB$") == 0 || script::IsSystemRelationName(row.Text("RDB$RELATION_NAME")))
          return std::string();
        return Named("INDEX", name); },
        // A partial index is left out by an engine that has none: its comment waits for it.
        [](CatalogRow& row, std::string statement) {
          // The object name still decides whether the row is used; this second function only
          // chooses between the plain statement and the guarded one.
          if (row.BlobText("RDB$CONDITION_SOURCE").empty()) return statement;
          return script::IfIndexExists(row.Text("RDB$INDEX_NAME"), statement); }, &statements),
      script::AddComments(*this, catalog::kRelRoles, [&](CatalogRow& row) {
        return row.Number("RDB$SYSTEM_FLAG") == 0 ? Named("ROLE", row.Text("RDB$ROLE_NAME")) : std::string(); },
                          &statements),
      script::AddComments(*this, catalog::kRelPackages, [&](CatalogRow& row) {
        return user(row) ? Named("PACKAGE", row.Text("RDB$PACKAGE_NAME")) : std::string(); }, &statements),
      // Triggers are created by the last pass: their comments are written there.
      script::AddComments(*this, catalog::kRelTriggers, [&](CatalogRow& row) {
        // Returns an empty name in every case, so nothing from this table reaches the statements
        // and the comment exists only in deferredTriggerGrants.
        if (user(row)) {
          const std::string object = Named("TRIGGER", row.Text("RDB$TRIGGER_NAME"));
          if (!object.empty()) deferredTriggerGrants.push_back(
              script::CommentStatement(object, row.BlobText("RDB$DESCRIPTION")));
        }
        return std::string(); }, &statements),
  };
  for (int result : results)
    if (result == kBreak) return kBreak;
  // Leaves before the script object is made. Trigger comments already deferred are kept for later.
  if (statements.empty()) return kOk;
  script::PassScript out(*this, "Comments.sql");
  for (const std::string& statement : statements)
    if (out.Write(statement) != kOk) return kWriteFailed;
  // Reached with at least one statement written, so the script is committed and closed without
  // asking whether it was started.
  return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
}
