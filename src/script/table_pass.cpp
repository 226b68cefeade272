#include "log/log.h"
#include "plugin/run_state.h"
#include "script/database.h"

int CDatabase::CreateTables() {
  qyv_gl.SetStatusText("Creating Tables");
  gLog.Log("CDatabase::CreateTables(): in");
  return 0;
}
