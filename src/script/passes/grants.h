// The grant pass: Grants.sql with the privileges of RDB$USER_PRIVILEGES, and the
// GRANT statement of one privilege row.
#pragma once
#include <string>
#include <vector>

namespace script {

// One RDB$USER_PRIVILEGES row, texts as the cursor hands them out.
struct GrantRow {
  std::string user;
  std::string privilege;  // S, I, U, D, R, X, G (usage) or M (role membership)
  std::string relation;   // the object: table, view, procedure, role, ...
  std::string field;      // the column of a column privilege, or empty
  int grantOption = 0;    // 1 WITH GRANT OPTION; for M, non-zero WITH ADMIN OPTION
  int userType = 8;       // what the grantee is (RDB$USER_TYPE)
  int objectType = 0;     // what the object is (RDB$OBJECT_TYPE)
  std::string grantor;    // RDB$GRANTOR: written as GRANTED BY unless it is SYSDBA or empty
};

// The kind of object a DDL privilege is on ("TABLE" for SQL$TABLES, ...), or nullptr
// when the name is none of the engine's DDL objects.
const char* DdlPrivilegeObject(const std::string& relation);

// Object types of RDB$USER_TYPE and RDB$OBJECT_TYPE.
inline constexpr int kObjectRelation = 0;
inline constexpr int kObjectView = 1;
inline constexpr int kObjectTrigger = 2;
inline constexpr int kObjectProcedure = 5;
inline constexpr int kObjectException = 7;
inline constexpr int kObjectUser = 8;
inline constexpr int kObjectDomain = 9;
inline constexpr int kObjectCharset = 11;
inline constexpr int kObjectGroup = 12;  // an operating-system group of users
inline constexpr int kObjectRole = 13;
inline constexpr int kObjectGenerator = 14;
inline constexpr int kObjectFunction = 15;
inline constexpr int kObjectCollation = 17;
inline constexpr int kObjectPackage = 18;

// True for the rows the rebuild leaves out: privileges of SYSDBA (the rebuild's own
// user, who owns everything), privileges on the engine's own objects (RDB$, MON$ and
// SEC$ names) and on the rebuild's own helper functions, which nobody is granted.
bool IsSkippedGrant(const GrantRow& row);

// True for a privilege that only the engine creates and no SQL statement can grant:
// USAGE on a domain (gbak makes it when it restores a backup of a version before
// Firebird 3), on a character set or a collation (Firebird 4 and later give one to the
// owner of the database, Firebird 5 one to PUBLIC as well), and any privilege on one of
// the engine's own sequences (`engineSequence`: the object is a generator that the
// catalog marks as the engine's, such as SQL$DEFAULT).
bool IsEngineOnlyGrant(const GrantRow& row, bool engineSequence);

// The GRANT statement of a row, ended by ";\n": "GRANT UPDATE ("NAME") ON
// "CUSTOMER" TO "CAROL";", "GRANT EXECUTE ON PROCEDURE "P" TO "BOB" WITH GRANT
// OPTION;", "GRANT "MANAGER" TO "ANN";", "GRANT SELECT ON "T" TO GROUP "STAFF";".
// A privilege letter or a grantee type that names nothing known gives an empty text
// and sets *unknown: nothing is granted that the original did not grant.
std::string GrantStatement(const GrantRow& row, bool* unknown);

}  // namespace script
