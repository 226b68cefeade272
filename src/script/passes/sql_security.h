// What Firebird 4 catalogs add to who runs what: SQL SECURITY of tables, routines,
// packages and the database (RDB$SQL_SECURITY: TRUE definer, FALSE invoker, NULL the
// default), and the system privileges of roles (RDB$ROLES.RDB$SYSTEM_PRIVILEGES, a bit
// set by privilege number).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CDatabase;

namespace script {

class CatalogRow;

// "ALTER DATABASE SET DEFAULT SQL SECURITY DEFINER;\n" when the original's RDB$DATABASE
// says so (Firebird 4), otherwise empty.
std::string DatabaseSecurityStatement(CDatabase& db);

// " SQL SECURITY DEFINER", " SQL SECURITY INVOKER", or empty when the row's
// RDB$SQL_SECURITY is NULL or missing.
std::string SqlSecurityClause(CatalogRow& row);

// "USER_MANAGEMENT, READ_RAW_PAGES" for the bits set in `bits` (bit n of byte n / 8 is
// privilege n); bits of no privilege the engine names are left out.
std::string SystemPrivilegesText(std::string_view bits);

// "CREATE ROLE <name> SET SYSTEM PRIVILEGES TO <privileges>;\n", or a plain CREATE ROLE
// when the role has none. `cursorName` as the cursor hands it out.
std::string RoleStatement(const std::string& cursorName, std::string_view privilegeBits);

}  // namespace script
