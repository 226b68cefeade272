#include "script/indices.h"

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
