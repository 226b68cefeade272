// The mapping pass: Mappings.sql with one CREATE MAPPING per mapping of the database
// (RDB$AUTH_MAPPING, Firebird 3 and later); the server-wide mappings are not the
// database's and stay out.
#pragma once
#include <string>

namespace script {

// One row of RDB$AUTH_MAPPING, texts as the cursor hands them out.
struct MappingRow {
  std::string name;
  std::string usingKind;  // P (a plug-in, or any when `plugin` is empty), S (any, serverwide), M (mapping), * (any method)
  std::string plugin;
  std::string database;
  std::string fromType;   // USER, GROUP, ROLE, Certificate, ...
  std::string from;       // * for any
  int toType = 0;         // 0 user, 1 role
  std::string to;         // empty: the same name
};

// "CREATE MAPPING <name> USING ... FROM ... TO ...;\n", or empty when the row names a
// kind of source the statement cannot say.
std::string MappingStatement(const MappingRow& row);

}  // namespace script
