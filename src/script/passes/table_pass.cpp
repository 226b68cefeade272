#include "log/log.h"
#include "run/run_state.h"
#include "script/passes/creation_order.h"
#include "script/passes/database.h"
#include "script/passes/domains.h"
#include "script/text/output.h"
#include "script/rows/table_writer.h"

namespace {

// Writes the statements into the script `fileName`, each followed by the marker, and
// ends it with COMMIT. Nothing is created when there is no statement. kOk or kWriteFailed.
int WriteDeferredScript(CDatabase& db, const char* fileName,
                        const std::vector<std::string>& statements) {
  if (statements.empty()) return kOk;
  script::PassScript out(db, fileName);
  for (const std::string& statement : statements)
    if (out.Write(statement) != kOk) return kWriteFailed;
  return CommitAndClose(out.File());
}

}  // namespace

CTable* CDatabase::NewUserTable() {
  return new CUserTable(this);
}

int CDatabase::CreateTables() {
  qyv_gl.SetStatusText("Creating Tables");
  gLog.Log("CDatabase::CreateTables(): in");
  computedColumns.clear();
  if (tableCatalog.Load(*this) == kBreak) return kBreak;
  const int result = m_RDB$RELATIONS.Create();
  if (result == kWriteFailed || result == kNoCatalog || BreakRaised()) return result;
  // What the table definitions leave until every table exists and holds its rows:
  // the expressions of computed columns (they may read later columns and other
  // tables), then the domains' checks. Those that call routines or read views wait
  // for them in the procedure pass.
  if (script::DeferExpressionsOnRoutines(*this, &computedColumns) == kBreak ||
      script::DeferExpressionsOnRoutines(*this, &domainChecks) == kBreak)
    return kBreak;
  if (WriteDeferredScript(*this, "ComputedColumns.sql", computedColumns) != kOk ||
      WriteDeferredScript(*this, "DomainChecks.sql", domainChecks) != kOk)
    return kWriteFailed;
  return result;
}
