// Passes that are not written yet; each leaves this file when it is built.
#include "script/database.h"

int CDatabase::CreateUDFs() { return 0; }
int CDatabase::CreateExceptions() { return 0; }
int CDatabase::CreateGenerators() { return 0; }
int CDatabase::CreateDomains() { return 0; }
int CDatabase::CreateIndices() { return 0; }
int CDatabase::CreateViews() { return 0; }
int CDatabase::CreateProcedures() { return 0; }
int CDatabase::CreateConstraints() { return 0; }
int CDatabase::CreateRoles() { return 0; }
int CDatabase::CreateGrants() { return 0; }
int CDatabase::CreateTriggers() { return 0; }
