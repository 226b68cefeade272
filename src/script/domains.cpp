/*
 * Builds a domain's definition as plain text in two steps: DomainTypeText joins four separately
 * made parts into the type, and DomainStatement wraps a finished type in CREATE DOMAIN.
 */
#include "script/domains.h"

#include "script/sql_text.h"

namespace script {

std::string DomainTypeText(const StoredType& type, const std::vector<DimensionBounds>& bounds,
                           const char* charsetName) {
  return JoinTypeText(TypeNameText(type), TypeSizeText(type), ArrayBoundsText(bounds),
                      CharacterSetText(type, charsetName));
}

std::string DomainStatement(const std::string& cursorName, const std::string& typeText,
                            const DomainClauses& clauses) {
  std::string text = "CREATE DOMAIN " + QuoteCursorIdentifier(cursorName) + " AS " + typeText;
  // Default and check texts go in unquoted and unchanged, so they must arrive with their keywords;
  // an empty one adds no line.
  if (!clauses.defaultSource.empty()) text += "\n\t" + clauses.defaultSource;
  if (clauses.notNull) text += "\n\tNOT NULL";
  if (!clauses.checkSource.empty()) text += "\n" + clauses.checkSource;
  if (!clauses.collation.empty()) text += "\n\tCOLLATE " + QuoteCursorIdentifier(clauses.collation);
  return text + ";\n";
}

}  // namespace script
