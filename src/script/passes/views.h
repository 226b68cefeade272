// The view pass: Views.sql with one CREATE VIEW per view of RDB$VIEW_RELATIONS,
// built from its column names and its stored SELECT, in the order the views were made
// (their relation ids) as far as what each reads allows. A view that reads a procedure
// or calls a function, and every view made after it, is left to the procedure pass.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace script {

// `names` ordered so that every name comes after the names it uses (`uses`: the names
// each one reads; names without an entry there are not ordered), otherwise in the
// given order. A cycle, which only damage makes, leaves its names in the given order.
std::vector<std::string> DependencyOrder(const std::vector<std::string>& names,
                                         const std::map<std::string, std::vector<std::string>>& uses);

// "CREATE VIEW <name>\n(\t<col>,\n\t<col>) AS\n<source>;\n": the columns as identifiers
// in the given order (empty names are left out), the source as stored. Without any
// column name the list is left out.
std::string ViewStatement(const std::string& cursorName, const std::vector<std::string>& columns,
                          const std::string& source, const char* terminator = ";\n");

}  // namespace script
