// Passes that are not written yet; each leaves this file when it is built.
#include "script/database.h"

int CDatabase::CreateUDFs() { return 0; }
int CDatabase::CreateIndices() { return 0; }
int CDatabase::CreateViews() { return 0; }
int CDatabase::CreateProcedures() { return 0; }
int CDatabase::CreateConstraints() { return 0; }
int CDatabase::CreateTriggers() { return 0; }
