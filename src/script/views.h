// The view pass: Views.sql with one CREATE VIEW per view of RDB$VIEW_RELATIONS,
// built from its column names and its stored SELECT.
#pragma once
#include <string>
#include <vector>

namespace script {

// "CREATE VIEW <name>\n(\t<col>,\n\t<col>) AS\n<source>;\n": the columns as identifiers
// in the given order (empty names are left out), the source as stored. Without any
// column name the list is left out.
std::string ViewStatement(const std::string& cursorName, const std::vector<std::string>& columns,
                          const std::string& source, const char* terminator = ";\n");

}  // namespace script
