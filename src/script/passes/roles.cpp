// The role pass: Roles.sql with one CREATE ROLE per user role of RDB$ROLES.
#include "catalog/system_columns.h"
#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/output.h"
#include "script/passes/sql_security.h"
#include "script/text/sql_text.h"

int CDatabase::CreateRoles() {
  qyv_gl.SetStatusText("Creating Roles");
  // Roles came with on-disk structure 9: an older file has no RDB$ROLES, and what a
  // cursor of that name reads there are rows of another table.
  if (OdsMajor < 9) {
    gLog.Log("No roles before on-disk structure 9");
    return kOk;
  }
  script::PassScript out(*this, "Roles.sql");
  CTable& roles = script::SystemTable(*this, catalog::kRelRoles);
  script::CatalogRow role(roles);
  for (int r = roles.MoveFirst(true); r >= 0 && !roles.AtEnd(); r = roles.MoveNext(true)) {
    if (BreakRaised()) return kBreak;
    const std::string name = role.Text("RDB$ROLE_NAME");
    // A row without a name (unreadable, or of an older catalog's layout) makes no role.
    if (name.empty()) {
      gLog.Log("A role without a name was left out");
      continue;
    }
    // Every database has the engine's own roles (RDB$ADMIN) already.
    if (name.compare(0, 4, "RDB$") == 0 || role.Number("RDB$SYSTEM_FLAG") != 0) {
      gLog.Printf("Role \"%s\" was cut as system", name.c_str());
      continue;
    }
    if (out.Write(script::RoleStatement(name, role.Bytes("RDB$SYSTEM_PRIVILEGES"))) != kOk)
      return kWriteFailed;
    ++qyv_gl.RoleCount;
  }
  if (out.Started()) return CommitAndClose(out.File()) == kOk ? kOk : kWriteFailed;
  return BreakRaised() ? kBreak : kOk;
}
