/*
 * Starts the table pass: sets the status text, logs the entry and leaves the work to
 * m_RDB$RELATIONS.
 */
#include "log/log.h"
#include "plugin/run_state.h"
#include "script/database.h"
#include "script/table_writer.h"

CTable* CDatabase::NewUserTable() {
  return new CUserTable(this);
}

int CDatabase::CreateTables() {
  qyv_gl.SetStatusText("Creating Tables");
  gLog.Log("CDatabase::CreateTables(): in");
  return m_RDB$RELATIONS.Create();
}
