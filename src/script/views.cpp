#include "script/views.h"

#include "script/sql_text.h"

namespace script {

std::string ViewStatement(const std::string& cursorName, const std::vector<std::string>& columns,
                          const std::string& source) {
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
  return text + source + ";\n";
}

}  // namespace script
