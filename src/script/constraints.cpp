#include "script/constraints.h"

#include "script/sql_text.h"

namespace script {

ConstraintIndexSet& ConstraintIndices() {
  static ConstraintIndexSet set;
  return set;
}

bool IsGeneratedConstraintName(const std::string& name) { return name.compare(0, 6, "INTEG_") == 0; }

std::string ConstraintHead(const std::string& relation, const std::string& name) {
  std::string text = "ALTER TABLE " + DoubleQuotedCursorName(relation) + "\n";
  if (IsGeneratedConstraintName(name)) return text + "ADD \n";
  return text + "ADD CONSTRAINT " + QuoteCursorIdentifier(name) + "\n";
}

std::string ReferentialActionText(const std::string& updateRule, const std::string& deleteRule) {
  auto clause = [](const char* event, const std::string& rule) -> std::string {
    if (rule.empty() || rule == "RESTRICT") return {};
    // The rule is one of the engine's keywords (CASCADE, SET NULL, SET DEFAULT, NO
    // ACTION); anything else in a damaged row is left out.
    for (const char* known : {"CASCADE", "SET NULL", "SET DEFAULT", "NO ACTION"})
      if (rule == known) return std::string(" ON ") + event + " " + rule;
    return {};
  };
  return clause("UPDATE", updateRule) + clause("DELETE", deleteRule);
}

}  // namespace script
