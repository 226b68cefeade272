#include "script/indices.h"

#include "catalog/system_columns.h"
#include "run/run_state.h"
#include "script/constraints.h"
#include "script/database.h"
#include "script/domains.h"
#include "script/source_text.h"
#include "script/sql_text.h"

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

std::string IndexStatement(bool unique, bool descending, const std::string& name,
                           const std::string& relation, const std::string& columns,
                           const std::string& expression) {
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
  return text + ";\n";
}

}  // namespace script

int CDatabase::CreateIndices() {
  using script::CatalogRow;
  qyv_gl.SetStatusText("Creating Indices");
  script::PassScript out(*this, "Indices.sql");
  CTable& indices = script::SystemTable(*this, catalog::kRelIndices);
  CatalogRow index(indices);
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
    std::string expression;
    // An index whose expression could leave its statement is not written.
    if (!storedExpression.empty() &&
        !script::WritableSourceText(storedExpression, script::kPlainTerminator,
                                    "Index expression", name, &expression))
      continue;
    std::string columns;
    const int count = script::GetIndexColumns(*this, name, &columns);
    if (count == kBreak) return kBreak;
    // An expression index has no segments; it is built from its expression.
    if (count == 0 && expression.empty()) continue;
    if (out.Write(script::IndexStatement(unique, descending, name, relation, count ? columns : "",
                                         expression)) != kOk)
      return kWriteFailed;
    // An index the original kept inactive is built and then switched off again.
    if (inactive && out.Write("ALTER INDEX " + script::DoubleQuotedCursorName(name) + " INACTIVE;\n") != kOk)
      return kWriteFailed;
    ++qyv_gl.IndexCount;
  }
  return BreakRaised() ? kBreak : kOk;
}
