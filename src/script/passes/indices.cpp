#include "script/passes/indices.h"

#include <cctype>
#include <set>
#include <string_view>
#include <utility>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/constraints.h"
#include "script/passes/creation_order.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/source_text.h"
#include "script/text/sql_text.h"

namespace script {

IndexColumnList::IndexColumnList() : names_(kMaxIndexSegments) {}

void IndexColumnList::Add(int position, const std::string& cursorFieldName) {
  if (position < 0 || position >= kMaxIndexSegments) return;
  names_[position] = cursorFieldName;
  ++count_;
}

std::string IndexColumnList::Text() const {
  std::string text;
  for (int i = 0; i < count_ && i < kMaxIndexSegments; ++i) {
    if (i > 0) text += ", ";
    if (!names_[i].empty()) text += QuoteCursorIdentifier(names_[i]);
  }
  return text;
}

namespace {

// The condition of a partial index with its WHERE: the engine stores it with the word,
// a hand-made catalog may not.
std::string ConditionClause(const std::string& condition) {
  size_t start = 0;
  while (start < condition.size() && std::isspace(static_cast<unsigned char>(condition[start]))) ++start;
  const std::string_view rest(condition.data() + start, condition.size() - start);
  bool hasWhere = rest.size() > 5 && !std::isalnum(static_cast<unsigned char>(rest[5])) && rest[5] != '_' &&
                  rest[5] != '$';
  for (size_t i = 0; hasWhere && i < 5; ++i)
    hasWhere = std::toupper(static_cast<unsigned char>(rest[i])) == "WHERE"[i];
  return hasWhere ? std::string(rest) : "WHERE " + std::string(rest);
}

}  // namespace

std::string IndexStatement(bool unique, bool descending, const std::string& name,
                           const std::string& relation, const std::string& columns,
                           const std::string& expression, const std::string& condition) {
  std::string text = "CREATE ";
  text += unique ? "UNIQUE" : "";
  text += descending ? " DESC" : " ASC";
  text += " INDEX " + DoubleQuotedCursorName(name) + " ON " + DoubleQuotedCursorName(relation);
  if (columns.empty() && !expression.empty()) {
    // The stored expression is the text after COMPUTED BY; it is parenthesized.
    const bool parenthesized = expression.front() == '(' && expression.back() == ')';
    text += " COMPUTED BY " + (parenthesized ? expression : "(" + expression + ")");
  } else {
    text += " (" + columns + ")";
  }
  if (!condition.empty()) {
    const std::string clause = ConditionClause(condition);
    // A condition that ends in a line comment would comment out the terminator.
    text += "\n " + clause;
    if (clause.find("--") != std::string::npos) text += "\n";
  }
  return text + ";\n";
}

std::string PartialIndexBlock(const std::string& name, const std::string& relation,
                              const std::vector<std::string>& statements) {
  std::vector<std::string_view> texts(statements.begin(), statements.end());
  const TermBlock block(texts);
  std::string text = std::string("EXECUTE BLOCK RETURNS (") + kPartialIndexColumn +
                     " VARCHAR(400) CHARACTER SET UTF8) AS\n"
                     "  DECLARE ENGINE_VERSION VARCHAR(50);\n"
                     "BEGIN\n"
                     "  ENGINE_VERSION = RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION');\n"
                     "  IF (CAST(SUBSTRING(ENGINE_VERSION FROM 1 FOR POSITION('.' IN ENGINE_VERSION) - 1) AS INTEGER) >= 5) THEN\n"
                     "  BEGIN\n";
  for (const std::string& statement : statements) text += "    EXECUTE STATEMENT " + StringLiteral(statement) + ";\n";
  text += "  END\n  ELSE\n  BEGIN\n    ";
  text += kPartialIndexColumn;
  text += " = " + StringLiteral("Partial index " + DoubleQuotedCursorName(name) + " on " +
                                DoubleQuotedCursorName(relation) + " is left out: Firebird ") +
          " || ENGINE_VERSION || ' has no partial indices';\n    SUSPEND;\n  END\nEND";
  return block.Wrap(text);
}

}  // namespace script

namespace {

using RelationColumns = std::set<std::pair<std::string, std::string>>;

// Every (relation, column) pair of RDB$RELATION_FIELDS whose relation the table pass
// writes (user data, by its system flag), or kBreak.
int ReadRelationColumns(CDatabase& db, RelationColumns& out) {
  std::set<std::string> userRelations;
  CTable& relations = script::SystemTable(db, catalog::kRelRelations);
  script::CatalogRow relation(relations);
  for (int r = relations.MoveFirst(true); r >= 0 && !relations.AtEnd(); r = relations.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (catalog::IsUserDataRelation(relation.Number("RDB$SYSTEM_FLAG")) &&
        TableSelected(relation.Text("RDB$RELATION_NAME").c_str()))
      userRelations.insert(relation.Text("RDB$RELATION_NAME"));
  }
  CTable& fields = script::SystemTable(db, catalog::kRelRelationFields);
  script::CatalogRow field(fields);
  for (int r = fields.MoveFirst(true); r >= 0 && !fields.AtEnd(); r = fields.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    std::string name = field.Text("RDB$RELATION_NAME");
    if (userRelations.count(name)) out.emplace(std::move(name), field.Text("RDB$FIELD_NAME"));
  }
  return kOk;
}

// The first segment of the index that names no column of its relation ("" when every
// one does), or kBreak in *result.
std::string MissingSegment(CDatabase& db, const std::string& indexName, const std::string& relation,
                           const RelationColumns& columns, int* result) {
  CTable& segments = script::SystemTable(db, catalog::kRelIndexSegments);
  script::CatalogRow segment(segments);
  *result = kOk;
  constexpr int kFound = 1;
  std::string missing;
  const int walked = script::ForEachRowWhere(segments, "RDB$INDEX_NAME", indexName, [&]() {
    std::string column = segment.Text("RDB$FIELD_NAME");
    if (columns.count({relation, column})) return kOk;
    missing = column.empty() ? std::string("?") : column;
    return kFound;
  });
  if (walked == kBreak) *result = kBreak;
  return walked == kFound ? missing : "";
}

}  // namespace

int CDatabase::CreateIndices() {
  using script::CatalogRow;
  qyv_gl.SetStatusText("Creating Indices");
  script::PassScript out(*this, "Indices.sql");
  CTable& indices = script::SystemTable(*this, catalog::kRelIndices);
  CatalogRow index(indices);
  // An index on a relation that the table pass does not write (the system relation of
  // the older engines' form tool) or on columns its relation does not have cannot be
  // created: it is left out.
  RelationColumns relationColumns;
  if (ReadRelationColumns(*this, relationColumns) == kBreak) return kBreak;
  // An index whose expression calls a routine or reads a view waits for it.
  const std::set<std::string>* later = script::LaterObjectNames(*this);
  if (!later) return kBreak;
  // The ordinal counts every row visited, as the constraint pass counted them.
  int ordinal = -1;
  for (int r = indices.MoveFirst(true); r >= 0 && !indices.AtEnd(); r = indices.MoveNext(true)) {
    ++ordinal;
    if (BreakRaised()) return kBreak;
    const std::string name = index.Text("RDB$INDEX_NAME");
    const std::string relation = index.Text("RDB$RELATION_NAME");
    if (constraintIndices.Contains(ordinal) || name.compare(0, 4, "RDB$") == 0 ||
        relation.compare(0, 4, "RDB$") == 0)
      continue;
    // The segment walk moves another table's cursor; this row's values are read first.
    const bool unique = index.Number("RDB$UNIQUE_FLAG") == 1;
    const bool descending = index.Number("RDB$INDEX_TYPE") == 1;
    const bool inactive = index.Number("RDB$INDEX_INACTIVE") == 1;
    const std::string storedExpression = index.BlobText("RDB$EXPRESSION_SOURCE");
    const std::string storedCondition = index.BlobText("RDB$CONDITION_SOURCE");
    std::string expression;
    // An index whose expression could leave its statement is not written.
    if (!storedExpression.empty() &&
        !script::WritableSourceText(storedExpression, script::kPlainTerminator,
                                    "Index expression", name, &expression))
      continue;
    std::string condition;
    if (!storedCondition.empty() &&
        !script::WritableSourceText(storedCondition, script::kPlainTerminator, "Index condition", name,
                                    &condition))
      continue;
    std::string columns;
    const int count = script::GetIndexColumns(*this, name, &columns);
    if (count == kBreak) return kBreak;
    // An expression index has no segments; it is built from its expression.
    if (count == 0 && expression.empty()) continue;
    if (count > 0) {
      int result = kOk;
      const std::string missing = MissingSegment(*this, name, relation, relationColumns, &result);
      if (result == kBreak) return kBreak;
      if (!missing.empty()) {
        gLog.Printf("Index '%s' is left out: '%s' is no user table with a column '%s'",
                    name.c_str(), relation.c_str(), missing.c_str());
        continue;
      }
      // Segments the damage left incomplete, or columns the table pass did not write.
      if (!script::KeyDefinitionWhole(*this, relation, name, &result)) {
        if (result == kBreak) return kBreak;
        gLog.Printf("Index '%s' of '%s' is left out: its definition is damaged", name.c_str(), relation.c_str());
        continue;
      }
    } else if (WrittenTable(relation) == nullptr) {
      gLog.Printf("Index '%s' is left out: the table pass wrote no table '%s'", name.c_str(), relation.c_str());
      continue;
    }
    std::string statement =
        script::IndexStatement(unique, descending, name, relation, count ? columns : "", expression, condition);
    // An index the original kept inactive is built and then switched off again.
    const std::string inactivate = "ALTER INDEX " + script::DoubleQuotedCursorName(name) + " INACTIVE;\n";
    if (!condition.empty()) {
      statement.pop_back();  // the line end and the terminator: the block runs each statement
      statement.pop_back();
      std::vector<std::string> statements{statement};
      if (inactive) statements.push_back(inactivate.substr(0, inactivate.size() - 2));
      statement = script::PartialIndexBlock(name, relation, statements);
    } else if (inactive) {
      statement += inactivate;
    }
    if (script::NamesAny(expression + "\n" + condition, *later)) {
      script::OrderedObject deferred;
      deferred.kind = script::OrderedKind::kTableExpression;
      deferred.name = script::UndoubleApostrophes(name);
      deferred.source = expression + "\n" + condition;
      deferred.statement = std::move(statement);
      deferredIndexNames.insert(deferred.name);
      routineExpressions.push_back(std::move(deferred));
    } else if (out.Write(statement) != kOk) {
      return kWriteFailed;
    }
    ++qyv_gl.IndexCount;
  }
  return BreakRaised() ? kBreak : kOk;
}
