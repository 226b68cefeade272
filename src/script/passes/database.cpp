/*
 * Ends a run by closing the tables and files it still holds.
 */
#include "script/passes/database.h"

CDatabase::CDatabase() = default;
CDatabase::~CDatabase() = default;

void CDatabase::Cleanup() {
  CloseSystemTables();
  CloseFiles();
  masterScript.Close();
  batchFiles.bat.Close();
  batchFiles.sh.Close();
}
