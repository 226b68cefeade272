/*
 * Turns the security columns of the catalog into SQL text. SqlSecurityClause serves any row with
 * RDB$SQL_SECURITY, and DatabaseSecurityStatement applies it to the first row of RDB$DATABASE.
 * RoleStatement adds the privileges that SystemPrivilegesText decodes from a bit set.
 */
#include "script/passes/sql_security.h"

#include <iterator>

#include "catalog/system_columns.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

// The system privileges by number (0 names none).
constexpr const char* kSystemPrivileges[] = {
    nullptr,
    "USER_MANAGEMENT",
    "READ_RAW_PAGES",
    "CREATE_USER_TYPES",
    "USE_NBACKUP_UTILITY",
    "CHANGE_SHUTDOWN_MODE",
    "TRACE_ANY_ATTACHMENT",
    "MONITOR_ANY_ATTACHMENT",
    "ACCESS_SHUTDOWN_DATABASE",
    "CREATE_DATABASE",
    "DROP_DATABASE",
    "USE_GBAK_UTILITY",
    "USE_GSTAT_UTILITY",
    "USE_GFIX_UTILITY",
    "IGNORE_DB_TRIGGERS",
    "CHANGE_HEADER_SETTINGS",
    "SELECT_ANY_OBJECT_IN_DATABASE",
    "ACCESS_ANY_OBJECT_IN_DATABASE",
    "MODIFY_ANY_OBJECT_IN_DATABASE",
    "CHANGE_MAPPING_RULES",
    "USE_GRANTED_BY_CLAUSE",
    "GRANT_REVOKE_ON_ANY_OBJECT",
    "GRANT_REVOKE_ANY_DDL_RIGHT",
    "CREATE_PRIVILEGED_ROLES",
    "GET_DBCRYPT_INFO",
    "MODIFY_EXT_CONN_POOL",
    "REPLICATE_INTO_DATABASE",
    "PROFILE_ANY_ATTACHMENT",
};

}  // namespace

std::string DatabaseSecurityStatement(CDatabase& db) {
  CTable& database = SystemTable(db, catalog::kRelDatabase);
  CatalogRow row(database);
  if (database.MoveFirst(true) < 0 || database.AtEnd()) return {};
  const std::string clause = SqlSecurityClause(row);
  return clause.empty() ? std::string() : "ALTER DATABASE SET DEFAULT" + clause + ";\n";
}

std::string SqlSecurityClause(CatalogRow& row) {
  // NULL has to be caught first, because the number test below knows only definer and invoker and
  // would turn an unset value into an explicit choice.
  if (row.IsNull("RDB$SQL_SECURITY")) return {};
  return row.Number("RDB$SQL_SECURITY") != 0 ? " SQL SECURITY DEFINER" : " SQL SECURITY INVOKER";
}

// The bytes 0x02 0x04 have bits 1 and 10 set, which gives "USER_MANAGEMENT, DROP_DATABASE". A bit
// set shorter than the table ends the loop early, and an empty one gives empty text.
std::string SystemPrivilegesText(std::string_view bits) {
  std::string text;
  for (size_t n = 1; n < std::size(kSystemPrivileges); ++n) {
    if (n / 8 >= bits.size()) break;
    if ((static_cast<uint8_t>(bits[n / 8]) >> (n % 8) & 1) == 0) continue;
    if (!text.empty()) text += ", ";
    text += kSystemPrivileges[n];
  }
  return text;
}

std::string RoleStatement(const std::string& cursorName, std::string_view privilegeBits) {
  std::string text = "CREATE ROLE " + QuoteCursorIdentifier(cursorName);
  if (const std::string privileges = SystemPrivilegesText(privilegeBits); !privileges.empty())
    text += " SET SYSTEM PRIVILEGES TO " + privileges;
  return text + ";\n";
}

}  // namespace script
