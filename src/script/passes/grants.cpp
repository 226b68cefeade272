#include "script/passes/grants.h"

#include <set>
#include <string>

#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/constraints.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/output.h"
#include "script/passes/rebuild_helpers.h"
#include "script/text/sql_text.h"

namespace script {

namespace {

// The keyword that names what a grantee is, with its trailing blank; users go bare.
// nullptr for a type that is no grantee.
const char* GranteeKeyword(int userType) {
  switch (userType) {
    case kObjectUser: return "";
    case kObjectView: return "VIEW ";
    case kObjectTrigger: return "TRIGGER ";
    case kObjectProcedure: return "PROCEDURE ";
    case kObjectGroup: return "GROUP ";
    case kObjectRole: return "ROLE ";
    case kObjectFunction: return "FUNCTION ";
    case kObjectPackage: return "PACKAGE ";
    default: return nullptr;
  }
}

// "EXECUTE ON" is followed by the kind of routine.
const char* ExecuteObject(int objectType) {
  switch (objectType) {
    case kObjectFunction: return " FUNCTION";
    case kObjectPackage: return " PACKAGE";
    default: return " PROCEDURE";
  }
}

const char* UsageObject(int objectType) {
  switch (objectType) {
    case kObjectException: return " EXCEPTION";
    case kObjectDomain: return " DOMAIN";
    case kObjectCharset: return " CHARACTER SET";
    case kObjectCollation: return " COLLATION";
    default: return " SEQUENCE";
  }
}

struct DdlObject {
  const char* relation;
  const char* object;
};

// The objects of DDL privileges (CREATE, ALTER ANY, DROP ANY), as the engine names them.
constexpr DdlObject kDdlObjects[] = {
    {"SQL$TABLES", "TABLE"},           {"SQL$VIEWS", "VIEW"},
    {"SQL$PROCEDURES", "PROCEDURE"},   {"SQL$FUNCTIONS", "FUNCTION"},
    {"SQL$PACKAGES", "PACKAGE"},       {"SQL$GENERATORS", "SEQUENCE"},
    {"SQL$DOMAINS", "DOMAIN"},         {"SQL$EXCEPTIONS", "EXCEPTION"},
    {"SQL$ROLES", "ROLE"},             {"SQL$CHARSETS", "CHARACTER SET"},
    {"SQL$COLLATIONS", "COLLATION"},   {"SQL$FILTERS", "FILTER"},
    {"SQL$DATABASE", "DATABASE"},
};

std::string GrantedBy(const GrantRow& row) {
  if (row.grantor.empty() || row.grantor == "SYSDBA") return {};
  return " GRANTED BY " + DoubleQuotedCursorName(row.grantor);
}

}  // namespace

const char* DdlPrivilegeObject(const std::string& relation) {
  for (const DdlObject& object : kDdlObjects)
    if (relation == object.relation) return object.object;
  return nullptr;
}

bool IsSkippedGrant(const GrantRow& row) {
  // The engine's own tables and views (RDB$, MON$, SEC$) carry the grants every new
  // database gets.
  // Grants on the external functions database.sql declares for the rows' blobs.
  // SYSDBA holds every privilege, though not the roles granted to it (M).
  return (row.user == "SYSDBA" && row.privilege != "M") || IsSystemRelationName(row.relation) ||
         IsRebuildHelperName(row.relation);
}

bool IsEngineOnlyGrant(const GrantRow& row, bool engineSequence) {
  if (row.objectType == kObjectGenerator && engineSequence) return true;
  if (row.privilege.empty() || row.privilege[0] != 'G') return false;
  return row.objectType == kObjectDomain || row.objectType == kObjectCharset ||
         row.objectType == kObjectCollation;
}

std::string GrantStatement(const GrantRow& row, bool* unknown) {
  if (unknown) *unknown = false;
  const char* keyword = GranteeKeyword(row.userType);
  if (keyword == nullptr) {
    if (unknown) *unknown = true;
    return {};
  }
  const std::string grantee = keyword + DoubleQuotedCursorName(row.user);
  const char letter = row.privilege.empty() ? '\0' : row.privilege[0];
  if (letter == 'M') {
    // A default role (GRANT DEFAULT) carries D in the field name.
    return std::string("GRANT ") + (row.field == "D" ? "DEFAULT " : "") + DoubleQuotedCursorName(row.relation) +
           " TO " + grantee +
           (row.grantOption != 0 ? " WITH ADMIN OPTION" : "") + GrantedBy(row) + ";\n";
  }
  if (const char* object = DdlPrivilegeObject(row.relation);
      object != nullptr && (letter == 'C' || letter == 'L' || letter == 'O')) {
    // The database is one object: ALTER DATABASE, DROP DATABASE.
    const bool database = std::string_view(object) == "DATABASE";
    const char* verb = letter == 'C'   ? "CREATE "
                       : letter == 'L' ? (database ? "ALTER " : "ALTER ANY ")
                                       : (database ? "DROP " : "DROP ANY ");
    return std::string("GRANT ") + verb + object + " TO " + grantee +
           (row.grantOption == 1 ? " WITH GRANT OPTION" : "") + GrantedBy(row) + ";\n";
  }
  std::string text = "GRANT ";
  const char* object = "";
  switch (letter) {
    case 'S': text += "SELECT"; break;
    case 'I': text += "INSERT"; break;
    case 'U': text += "UPDATE"; break;
    case 'D': text += "DELETE"; break;
    case 'R': text += "REFERENCES"; break;
    case 'X': text += "EXECUTE"; object = ExecuteObject(row.objectType); break;
    case 'G': text += "USAGE"; object = UsageObject(row.objectType); break;
    default:
      if (unknown) *unknown = true;
      return {};
  }
  if ((letter == 'U' || letter == 'R') && !row.field.empty())
    text += " (" + QuoteCursorIdentifier(row.field) + ")";
  text += " ON";
  text += object;
  text += " " + DoubleQuotedCursorName(row.relation) + " TO " + grantee;
  if (row.grantOption == 1) text += " WITH GRANT OPTION";
  return text + GrantedBy(row) + ";\n";
}

}  // namespace script

int CDatabase::CreateGrants() {
  qyv_gl.SetStatusText("Creating Grants");
  deferredTriggerGrants.clear();
  script::PassScript out(*this, "Grants.sql");
  // Roles the database defines: a grant of any other role would only fail.
  std::set<std::string> roles;
  CTable& roleTable = script::SystemTable(*this, catalog::kRelRoles);
  script::CatalogRow role(roleTable);
  for (int r = roleTable.MoveFirst(true); r >= 0 && !roleTable.AtEnd(); r = roleTable.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    roles.insert(role.Text("RDB$ROLE_NAME"));
  }
  // The engine's own sequences (system flag 1): privileges on them come with every
  // database the engine creates.
  std::set<std::string> engineSequences;
  CTable& generatorTable = script::SystemTable(*this, catalog::kRelGenerators);
  script::CatalogRow generator(generatorTable);
  for (int r = generatorTable.MoveFirst(true); r >= 0 && !generatorTable.AtEnd();
       r = generatorTable.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    if (generator.Number("RDB$SYSTEM_FLAG") == 1) engineSequences.insert(generator.Text("RDB$GENERATOR_NAME"));
  }
  uint64_t engineOnly = 0;
  CTable& privileges = script::SystemTable(*this, catalog::kRelUserPrivileges);
  script::CatalogRow privilege(privileges);
  for (int r = privileges.MoveFirst(true); r >= 0 && !privileges.AtEnd();
       r = privileges.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    script::GrantRow row;
    row.user = privilege.Text("RDB$USER");
    row.grantor = privilege.Text("RDB$GRANTOR");
    row.privilege = privilege.Text("RDB$PRIVILEGE");
    row.relation = privilege.Text("RDB$RELATION_NAME");
    row.field = privilege.Text("RDB$FIELD_NAME");
    row.grantOption = static_cast<int>(privilege.Number("RDB$GRANT_OPTION"));
    row.userType = static_cast<int>(privilege.Number("RDB$USER_TYPE", script::kObjectUser));
    row.objectType = static_cast<int>(privilege.Number("RDB$OBJECT_TYPE", script::kObjectRelation));
    if (script::IsSkippedGrant(row)) continue;
    if (script::IsEngineOnlyGrant(row, engineSequences.count(row.relation) != 0)) {
      ++engineOnly;
      continue;
    }
    if (!row.privilege.empty() && row.privilege[0] == 'M' && roles.count(row.relation) == 0) {
      gLog.Printf("Grant of role %s, which the database does not define, is left out", row.relation.c_str());
      continue;
    }
    bool unknown = false;
    const std::string statement = script::GrantStatement(row, &unknown);
    // A privilege no engine of the rebuild knows (InterBase's own) or a grantee type
    // the rebuild cannot name is not granted: written, its statement would only fail.
    if (unknown) {
      gLog.Printf("Unknown RDB$PRIVILEGE %s or RDB$USER_TYPE %d: not granted", row.privilege.c_str(),
                  row.userType);
      continue;
    }
    // Grants to triggers wait for the trigger pass (the last), which writes them once
    // the triggers exist.
    if (row.userType == script::kObjectTrigger) {
      deferredTriggerGrants.push_back(statement);
      continue;
    }
    if (out.Write(statement) != kOk) return kWriteFailed;
    ++qyv_gl.GrantCount;
  }
  if (engineOnly != 0) {
    gLog.Printf("%llu privileges that only the engine creates (USAGE on domains, character sets and "
                "collations, privileges on the engine's own sequences) are left out",
                static_cast<unsigned long long>(engineOnly));
  }
  if (out.Started()) return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
