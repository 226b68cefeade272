/*
 * Ends a run by closing the system tables before the files under them.
 */
#include "script/database.h"

CDatabase::CDatabase() = default;
CDatabase::~CDatabase() = default;

int CDatabase::CreateScripts() { return 0; }
void CDatabase::Cleanup() {
  CloseSystemTables();
  CloseFiles();
}

int CDatabase::CreateTables() { return 0; }
