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

// Views that read from a stored procedure (directly or through another such view)
// cannot be created before the procedures: the view pass leaves their statements
// (without terminator) here, and the procedure pass writes them once every procedure
// has its parameters, before the procedure bodies, which may read the views.
std::vector<std::string>& DeferredViews();

}  // namespace script
